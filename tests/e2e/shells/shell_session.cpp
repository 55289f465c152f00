#include "shell_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "messages.h"
#include "patience.h"
#include "process_inspection.h"
#include "unique_fd.h"

namespace e2e {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

namespace {

// What each prompt begins with; no command line or message holds it.
constexpr std::string_view kPrompt = "@SH@ ";
// What an answer to the test begins with; the line the test types never holds it as it stands,
// since a pair of quotes parts it there.
constexpr std::string_view kAnswer = "@ANSWER";

constexpr auto kLookAgain = std::chrono::milliseconds(2);

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The processes of session `sid` other than its leader, by their /proc/PID/stat.
std::vector<pid_t> members_of(pid_t sid) {
  std::vector<pid_t> members;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return members;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid == sid) continue;
    const auto stat = read_text("/proc/" + std::string(entry->d_name) + "/stat");
    if (!stat) continue;
    const auto end_of_name = stat->rfind(')');
    if (end_of_name == std::string::npos) continue;
    std::istringstream fields(stat->substr(end_of_name + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    if (fields >> state >> parent >> group >> session && session == sid && state != "Z") {
      members.push_back(static_cast<pid_t>(pid));
    }
  }
  closedir(proc);
  return members;
}

std::string make_home() {
  const char* base = std::getenv("TMPDIR");
  std::string path =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/shell-XXXXXX";
  if (mkdtemp(path.data()) == nullptr) fail("mkdtemp");
  return path;
}

// The environment of a person's session, with the prompt the test knows; every shell reads it
// from PS1 or from the file named by ENV, fish from its prompt function.
std::vector<std::string> session_environment(const std::string& home) {
  std::vector<std::string> environment = {
      "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
      "HOME=" + home,
      "TERM=dumb",
      "LANG=C.UTF-8",
      "PS1=" + std::string(kPrompt),
      "ENV=" + home + "/rc",
  };
  for (const char* passed : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TMPDIR"}) {
    if (const char* value = std::getenv(passed))
      environment.push_back(passed + ("=" + std::string(value)));
  }
  return environment;
}

}  // namespace

const std::vector<ShellKind>& shell_kinds() {
  static const std::vector<ShellKind> kinds = {
      {"bash", {"bash", "--norc", "--noprofile", "-i"}, "$?"},
      {"zsh", {"zsh", "-f", "-i"}, "$?"},
      {"dash", {"dash", "-i"}, "$?"},
      {"mksh", {"mksh", "-i"}, "$?"},
      {"fish",
       {"fish", "--no-config", "-i", "-C",
        "function fish_prompt; echo -n '" + std::string(kPrompt) + "'; end"},
       "$status"},
      {"busybox", {"busybox", "sh", "-i"}, "$?"},
  };
  return kinds;
}

std::optional<std::string> installed(const ShellKind& shell) {
  for (const char* directory : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    const std::string path = std::string(directory) + "/" + shell.command.front();
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

ShellSession::ShellSession(const ShellKind& shell, const std::string& program)
    : shell_(shell), program_(program), home_(make_home()) {
  const auto path = installed(shell);
  if (!path) throw std::runtime_error(std::string(shell.name) + " is not installed");
  {
    std::ofstream rc(home_ + "/rc");
    rc << "PS1='" << kPrompt << "'\n";
  }
  // A terminal as a terminal emulator leaves it: output processing on.
  termios mode = terminal_.mode();
  mode.c_oflag |= OPOST;
  terminal_.set_mode(mode);

  ChildSetup setup;
  setup.program = *path;
  setup.arguments = shell.command;
  setup.environment = session_environment(home_);
  setup.controlling_terminal = terminal_.path();
  setup.directory = home_;
  watch_.reset(open(terminal_.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!watch_) fail("open the terminal");
  struct stat device {};
  if (fstat(watch_.get(), &device) != 0) fail("fstat");
  key_terminal_ = {
      .device = device.st_rdev, .file_system = device.st_dev, .descriptor = watch_.get()};
  setup.stdio = {watch_.get(), watch_.get(), watch_.get()};
  child_ = std::make_unique<ChildProcess>(setup);
  if (!read_until([](const std::string& screen) {
        const auto at = screen.find(kPrompt);
        return at == std::string::npos ? at : at + kPrompt.size();
      })) {
    throw std::runtime_error(std::string(shell.name) + " showed no prompt: " + escaped(screen_));
  }
}

ShellSession::~ShellSession() {
  for (const pid_t member : members_of(child_->pid())) kill(member, SIGKILL);
  child_.reset();
  for (const char* file : {"/rc", "/.bash_history", "/.zsh_history", "/.sh_history"}) {
    unlink((home_ + file).c_str());
  }
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

template <typename Find>
bool ShellSession::read_until(Find found) {
  const auto until = deadline();
  for (;;) {
    const bool ended = child_->ended();
    terminal_.read_available(screen_);
    if (const std::size_t end = found(screen_); end != std::string::npos) {
      screen_.erase(0, end);
      return true;
    }
    if (ended || Clock::now() >= until) return false;
    terminal_.wait_readable(child_->exit_descriptor(), child_->exit_wait(milliseconds_left(until)));
  }
}

termios ShellSession::terminal_mode() const {
  termios mode{};
  if (tcgetattr(watch_.get(), &mode) != 0) fail("tcgetattr");
  return mode;
}

void ShellSession::type(std::string_view bytes) {
  terminal_.type(bytes);
}

void ShellSession::press(std::string_view keys) {
  // Once the job has read this far, it has read these keys as well.
  if (job_ > 0) typed_until_ = std::max(typed_until_, bytes_read(job_).value_or(0)) + keys.size();
  terminal_.type(keys);
}

AssertionResult ShellSession::shows(std::string_view text) {
  if (read_until([&](const std::string& screen) {
        const auto at = screen.find(text);
        return at == std::string::npos ? at : at + text.size();
      })) {
    return AssertionSuccess();
  }
  return AssertionFailure() << "expected the terminal to show " << escaped(text)
                            << "\n but it showed " << escaped(screen_);
}

namespace {

// Looks at `condition` until it holds or the driver's patience ends.
template <typename Condition>
bool comes_to_be(Condition condition) {
  const auto until = deadline();
  while (!condition()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(kLookAgain);
  }
  return true;
}

// The process has ended as a whole: no thread of it is left. Its first thread is a zombie as soon
// as it has exited, while the others may still be on their way out, a read of the terminal among
// them, which would take what is typed for the shell meanwhile.
bool gone(pid_t pid) {
  const std::string process = "/proc/" + std::to_string(pid);
  const auto stat = read_text(process + "/stat");
  if (!stat) return true;
  const auto end_of_name = stat->rfind(')');
  if (end_of_name == std::string::npos || end_of_name + 2 >= stat->size() ||
      (*stat)[end_of_name + 2] != 'Z') {
    return false;
  }
  DIR* tasks = opendir((process + "/task").c_str());
  if (tasks == nullptr) return true;
  bool others = false;
  while (const dirent* entry = readdir(tasks)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != std::to_string(pid)) others = true;
  }
  closedir(tasks);
  return !others;
}

}  // namespace

std::optional<std::string> ShellSession::ask(const std::string& value) {
  const std::string marker = std::string(kAnswer) + std::to_string(++questions_) + "=";
  // Typed only once the shell waits for a line on the terminal: a shell that takes the terminal
  // back from a job may set its mode with the input flushed, and a line typed before would be lost.
  if (!comes_to_be(
          [&] { return blocked_in_key_wait(child_->pid(), key_terminal_).value_or(false); })) {
    return std::nullopt;
  }
  // echo "@ANSWER7""="VALUE: the shell shows the line as typed, and answers @ANSWER7=VALUE.
  type("echo \"" + marker.substr(0, marker.size() - 1) + "\"\"=\"" + value + "\n");
  std::string answer;
  const bool answered = read_until([&](const std::string& screen) {
    const auto at = screen.find(marker);
    if (at == std::string::npos) return std::string::npos;
    const auto line_end = screen.find_first_of("\r\n", at);
    if (line_end == std::string::npos) return std::string::npos;
    answer = screen.substr(at + marker.size(), line_end - at - marker.size());
    return line_end;
  });
  if (!answered) return std::nullopt;
  return answer;
}

AssertionResult ShellSession::at_prompt() {
  if (ask("")) return AssertionSuccess();
  return AssertionFailure() << shell_.name << " did not answer a command line; the terminal showed "
                            << escaped(screen_);
}

AssertionResult ShellSession::last_status_is(int expected) {
  const auto answer = ask(shell_.last_status);
  if (!answer) {
    return AssertionFailure() << shell_.name << " did not say the last status; the terminal showed "
                              << escaped(screen_);
  }
  if (*answer == std::to_string(expected)) return AssertionSuccess();
  return AssertionFailure() << "the last status is " << *answer << " instead of " << expected;
}

AssertionResult ShellSession::has_job() {
  const std::string wanted = real_path(program_);
  const auto until = deadline();
  do {
    for (const pid_t member : members_of(child_->pid())) {
      char target[PATH_MAX];
      const std::string link = "/proc/" + std::to_string(member) + "/exe";
      const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
      if (size > 0 && std::string(target, static_cast<std::size_t>(size)) == wanted) {
        job_ = member;
        typed_until_ = 0;
        return AssertionSuccess();
      }
    }
    std::this_thread::sleep_for(kLookAgain);
  } while (Clock::now() < until);
  return AssertionFailure() << "no job of " << shell_.name << " runs " << wanted;
}

AssertionResult ShellSession::job_waits() {
  if (job_ < 0) return AssertionFailure() << "no job seen yet";
  const pid_t job = job_;
  // Nothing typed is left unread on the terminal, and the job waits for more.
  const bool waits = comes_to_be([&] {
    if (gone(job)) return true;
    int unread = 0;
    return ioctl(watch_.get(), FIONREAD, &unread) == 0 && unread == 0 &&
           bytes_read(job).value_or(0) >= typed_until_ &&
           blocked_in_key_wait(job, key_terminal_).value_or(false);
  });
  if (gone(job)) return AssertionFailure() << "the job ended instead of waiting for a key";
  if (!waits) return AssertionFailure() << "the job did not come to wait for a key";
  return AssertionSuccess();
}

AssertionResult ShellSession::job_stops() {
  if (job_ < 0) return AssertionFailure() << "no job seen yet";
  const pid_t job = job_;
  if (comes_to_be([&] { return gone(job) || every_thread_stopped(job).value_or(false); }) &&
      !gone(job)) {
    return AssertionSuccess();
  }
  return AssertionFailure() << (gone(job) ? "the job ended instead of stopping"
                                          : "the job did not stop");
}

AssertionResult ShellSession::job_ends() {
  if (job_ < 0) return AssertionFailure() << "no job seen yet";
  const pid_t job = job_;
  if (comes_to_be([&] { return gone(job); })) return AssertionSuccess();
  return AssertionFailure() << "the job did not end";
}

}  // namespace e2e
