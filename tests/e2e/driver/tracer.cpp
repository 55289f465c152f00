/*
 * Runs strace as a child process attached to a process already running, and judges the attachment
 * by what /proc says of the threads. The constructor only spawns the child; attaches() then polls
 * until every thread found names that child as its tracer, and detaches() interrupts it, reaps it
 * and looks at /proc again. Both share ended_, set once the child is reaped, so that its pid is
 * not signalled or waited for afterwards.
 */
#include "tracer.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "patience.h"
#include "program_run.h"

extern char** environ;

namespace e2e {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The tracer of each thread of `pid` (its TracerPid, 0 for none); nothing once the process has
// gone.
std::optional<std::vector<pid_t>> tracers_of_threads(pid_t pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(task.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<pid_t> tracers;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    // A thread that ends between readdir and this open leaves a stream without lines, so it adds
    // no entry.
    std::ifstream status(task + "/" + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      // The prefix is 10 characters and atoi skips the tab after it: "TracerPid:\t4321" gives
      // 4321.
      if (line.starts_with("TracerPid:")) tracers.push_back(std::atoi(line.c_str() + 10));
    }
  }
  closedir(dir);
  return tracers;
}

}  // namespace

AttachedTracer::AttachedTracer(pid_t pid) : traced_(pid) {
  std::string path = temporary_directory() + "/e2e-XXXXXX";
  error_file_ = mkostemp(path.data(), O_CLOEXEC);
  if (error_file_ < 0) fail("mkstemp");
  // The open descriptor keeps the file alive without a name; the trace file keeps its name, since
  // strace opens it by path.
  unlink(path.c_str());
  trace_path_ = temporary_directory() + "/e2e-XXXXXX";
  const int trace = mkstemp(trace_path_.data());
  if (trace < 0) fail("mkstemp");
  close(trace);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The copy made by dup2 is not close-on-exec, so strace keeps it while the original descriptor
  // closes.
  posix_spawn_file_actions_adddup2(&actions, error_file_, 2);
  const std::string target = std::to_string(pid);
  // -f: every thread, and those started while it is attached; -qq: no notes of its own on
  // attaching and detaching, only complaints.
  std::vector<std::string> words = {"strace", "-f", "-qq", "-o", trace_path_, "-p", target};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int result = posix_spawnp(&tracer_, "strace", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    // posix_spawnp returns its error instead of setting errno, which fail() reads.
    errno = result;
    fail("posix_spawnp strace");
  }
}

AttachedTracer::~AttachedTracer() {
  if (!ended_) static_cast<void>(detaches());
  close(error_file_);
  unlink(trace_path_.c_str());
}

::testing::AssertionResult AttachedTracer::attaches() {
  bool tracer_ended = false;
  const bool attached = wait_for(
      [&] {
        int status = 0;
        // WNOHANG gives 0 while the child runs; its pid means it has ended and is now reaped, so
        // polling stops early.
        if (waitpid(tracer_, &status, WNOHANG) == tracer_) return ended_ = tracer_ended = true;
        const auto tracers = tracers_of_threads(traced_);
        // Without the check for an empty list, the loop below would pass with no thread looked at.
        if (!tracers || tracers->empty()) return false;
        for (const pid_t tracer : *tracers) {
          if (tracer != tracer_) return false;
        }
        return true;
      },
      deadline());
  if (tracer_ended) {
    return ::testing::AssertionFailure() << "the tracer ended without attaching: " << errors();
  }
  if (!attached)
    return ::testing::AssertionFailure() << "the tracer did not attach to every thread";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AttachedTracer::detaches() {
  if (!ended_) {
    kill(tracer_, SIGINT);  // strace detaches from every thread, then ends
    int status = 0;
    while (waitpid(tracer_, &status, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
  }
  // A traced process that has gone counts as detached.
  const auto tracers = tracers_of_threads(traced_);
  if (tracers) {
    for (const pid_t tracer : *tracers) {
      if (tracer != 0) return ::testing::AssertionFailure() << "a thread is still traced";
    }
  }
  return ::testing::AssertionSuccess();
}

std::string AttachedTracer::trace() const {
  std::ifstream file(trace_path_);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string AttachedTracer::errors() const {
  struct stat file {};
  if (fstat(error_file_, &file) != 0) return {};
  std::string text(static_cast<std::size_t>(file.st_size), '\0');
  // The descriptor shares its offset with strace's standard error; pread starts at 0 and leaves
  // that offset alone.
  const ssize_t got = pread(error_file_, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

}  // namespace e2e
