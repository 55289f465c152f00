#include "shell_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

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

// The processes the shell has started, not ended: those of its session other than itself, and
// those that descend from it in sessions of their own (script, setsid), by their /proc/PID/stat.
std::vector<pid_t> started_by(pid_t shell) {
  struct Process {
    pid_t pid;
    pid_t parent;
    bool in_session;
  };
  std::vector<Process> processes;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return {};
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid == shell) continue;
    const auto stat = read_text("/proc/" + std::string(entry->d_name) + "/stat");
    if (!stat) continue;
    const auto end_of_name = stat->rfind(')');
    if (end_of_name == std::string::npos) continue;
    std::istringstream fields(stat->substr(end_of_name + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    if (fields >> state >> parent >> group >> session && state != "Z") {
      processes.push_back({static_cast<pid_t>(pid), static_cast<pid_t>(parent), session == shell});
    }
  }
  closedir(proc);
  std::vector<pid_t> started = {shell};
  for (bool more = true; more;) {
    more = false;
    for (const Process& process : processes) {
      if (std::find(started.begin(), started.end(), process.pid) != started.end()) continue;
      if (process.in_session ||
          std::find(started.begin(), started.end(), process.parent) != started.end()) {
        started.push_back(process.pid);
        more = true;
      }
    }
  }
  started.erase(started.begin());
  return started;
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
  // At its exit bash ends a job left stopped by SIGTERM (with huponexit in a login shell, by
  // SIGHUP first); every other shell, or the kernel once the job's process group is orphaned, by
  // SIGHUP. dash and busybox's sh warn of a stopped job once they have seen it stop, and leave a
  // running job running, as mksh does.
  static const std::vector<ShellKind> kinds = {
      {"bash",
       {"bash", "--norc", "--noprofile", "-i"},
       "$?",
       "There are stopped jobs.",
       nullptr,
       SIGTERM},
      {"zsh",
       {"zsh", "-f", "-i"},
       "$?",
       "you have suspended jobs.",
       "you have running jobs.",
       SIGHUP},
      {"dash", {"dash", "-i"}, "$?", "You have stopped jobs.", nullptr, SIGHUP},
      {"mksh", {"mksh", "-i"}, "$?", "You have stopped jobs", nullptr, SIGHUP},
      {"fish",
       {"fish", "--no-config", "-i", "-C",
        "function fish_prompt; echo -n '" + std::string(kPrompt) + "'; end"},
       "$status",
       "There are still jobs active",
       "There are still jobs active",
       SIGHUP},
      {"busybox", {"busybox", "sh", "-i"}, "$?", "You have stopped jobs.", nullptr, SIGHUP},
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
#ifdef __linux__
  // The shell's jobs that outlive it become the test's children, so that the test sees how they
  // end.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) fail("prctl");
#endif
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
  const std::vector<pid_t> started = started_by(child_->pid());
  for (const pid_t process : started) kill(process, SIGKILL);
  child_.reset();
  // Those that outlived the shell are the test's children now: reaped here, as is a job that
  // ended after the shell.
  for (const pid_t process : started) waitpid(process, nullptr, 0);
  if (job_ > 0) waitpid(job_, nullptr, WNOHANG);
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
    const std::size_t known = screen_.size();
    terminal_.read_available(screen_);
    transcript_.append(screen_, known);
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

void ShellSession::mark_transcript() {
  mark_ = transcript_.size();
}

AssertionResult ShellSession::shown_since_mark(const std::vector<std::string_view>& pieces) {
  const auto in_order = [&] {
    std::size_t at = mark_;
    for (const std::string_view piece : pieces) {
      at = transcript_.find(piece, at);
      if (at == std::string::npos) return false;
      at += piece.size();
    }
    return true;
  };
  if (read_until([&](const std::string&) { return in_order() ? 0 : std::string::npos; })) {
    return AssertionSuccess();
  }
  return AssertionFailure() << "expected the terminal to show these in order since the mark:"
                            << ::testing::PrintToString(pieces) << "\n but it showed "
                            << escaped(transcript_.substr(mark_));
}

std::string ShellSession::transcript_since_mark() {
  const std::size_t known = screen_.size();
  terminal_.read_available(screen_);
  transcript_.append(screen_, known);
  return transcript_.substr(std::min(mark_, transcript_.size()));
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

bool ShellSession::shell_reads() {
  // Typed only once the shell waits for a line on the terminal: a shell that takes the terminal
  // back from a job may set its mode with the input flushed, and a line typed before would be lost.
  return comes_to_be([&] {
           return child_->ended() ||
                  blocked_in_key_wait(child_->pid(), key_terminal_).value_or(false);
         }) &&
         !child_->ended();
}

std::string ShellSession::answer_command(std::string_view name, std::string_view value) {
  // echo "@ANSWER7""="VALUE: the shell shows the line as typed, and answers @ANSWER7=VALUE.
  return "echo \"" + std::string(kAnswer) + std::string(name) + "\"\"=\"" + std::string(value);
}

std::optional<ShellSession::Reply> ShellSession::read_reply(std::string_view name) {
  const std::string marker = std::string(kAnswer) + std::string(name) + "=";
  Reply reply;
  const bool answered = read_until([&](const std::string& screen) {
    const auto at = screen.find(marker);
    if (at == std::string::npos) return std::string::npos;
    const auto line_end = screen.find_first_of("\r\n", at);
    if (line_end == std::string::npos) return std::string::npos;
    reply.shown = screen.substr(0, at);
    reply.value = screen.substr(at + marker.size(), line_end - at - marker.size());
    return line_end;
  });
  if (!answered) return std::nullopt;
  return reply;
}

std::optional<std::string> ShellSession::answer(std::string_view name) {
  auto reply = read_reply(name);
  if (!reply) return std::nullopt;
  return reply->value;
}

std::optional<ShellSession::Reply> ShellSession::ask(const std::string& value,
                                                     const std::string& command) {
  if (!shell_reads()) return std::nullopt;
  const std::string name = std::to_string(++questions_);
  const std::string asked = answer_command(name, value);
  type((command.empty() ? asked : command + "; " + asked) + "\n");
  auto reply = read_reply(name);
  if (!reply) return std::nullopt;
  // What the command showed begins after the line as typed, where the answer's name ends in a
  // quote (in the answer, in "=").
  const std::string typed = std::string(kAnswer) + name + "\"";
  if (const auto at = reply->shown.rfind(typed); at != std::string::npos) {
    reply->shown.erase(0, at + typed.size());
  }
  return reply;
}

AssertionResult ShellSession::at_prompt() {
  if (ask("")) return AssertionSuccess();
  return AssertionFailure() << shell_.name << " did not answer a command line; the terminal showed "
                            << escaped(screen_);
}

AssertionResult ShellSession::last_status_is(int expected) {
  const auto reply = ask(shell_.last_status);
  if (!reply) {
    return AssertionFailure() << shell_.name << " did not say the last status; the terminal showed "
                              << escaped(screen_);
  }
  if (reply->value == std::to_string(expected)) return AssertionSuccess();
  return AssertionFailure() << "the last status is " << reply->value << " instead of " << expected;
}

AssertionResult ShellSession::has_job() {
  const std::string wanted = real_path(program_);
  const auto until = deadline();
  do {
    for (const pid_t member : started_by(child_->pid())) {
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
  // A job on a terminal of its own (script's) waits on that one, which the test has no
  // descriptor of.
  KeyTerminal waited_on = key_terminal_;
  if (const auto own = controlling_terminal(job); own && own->device != key_terminal_.device) {
    waited_on = *own;
  }
  // Nothing typed is left unread on the terminal, and the job waits for more.
  const bool waits = comes_to_be([&] {
    if (gone(job)) return true;
    int unread = 0;
    return ioctl(watch_.get(), FIONREAD, &unread) == 0 && unread == 0 &&
           bytes_read(job).value_or(0) >= typed_until_ &&
           blocked_in_key_wait(job, waited_on).value_or(false);
  });
  if (gone(job)) return AssertionFailure() << "the job ended instead of waiting for a key";
  if (!waits) return AssertionFailure() << "the job did not come to wait for a key";
  return AssertionSuccess();
}

AssertionResult ShellSession::sees_job_stopped() {
  const auto until = deadline();
  std::string said;
  while (Clock::now() < until) {
    const auto reply = ask("", "jobs");
    if (!reply) break;
    said = reply->shown;
    // bash, dash, mksh and busybox say "Stopped", fish "stopped", zsh "suspended".
    for (const char* word : {"Stopped", "stopped", "suspended"}) {
      if (said.find(word) != std::string::npos) return AssertionSuccess();
    }
  }
  return AssertionFailure() << shell_.name
                            << "'s jobs did not say the job is stopped: " << escaped(said)
                            << "\n the terminal showed " << escaped(screen_);
}

AssertionResult ShellSession::exits_after(const char* warning) {
  if (!shell_reads()) return AssertionFailure() << shell_.name << " did not wait for a line";
  type("exit\n");
  if (warning != nullptr) {
    if (auto shown = shows(warning); !shown) return shown;
    if (!shell_reads()) return AssertionFailure() << shell_.name << " ended after its warning";
    type("exit\n");
  }
  if (read_until([&](const std::string& screen) {
        return child_->ended() ? screen.size() : std::string::npos;
      })) {
    return AssertionSuccess();
  }
  return AssertionFailure() << shell_.name << " did not end; the terminal showed "
                            << escaped(screen_);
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

AssertionResult ShellSession::job_ends_by(const std::vector<int>& signals) {
  if (job_ < 0) return AssertionFailure() << "no job seen yet";
  const pid_t job = job_;
  std::optional<ExitStatus> end;
  // Not the test's child while the shell lives, and once it has ended, unless the shell reaped
  // it: then how it ended is the shell's to know.
  const bool ended = comes_to_be([&] {
    int status = 0;
    const pid_t reaped = waitpid(job, &status, WNOHANG);
    if (reaped == job) end = from_wait_status(status);
    return reaped == job || (reaped < 0 && errno == ECHILD && child_->ended() && gone(job));
  });
  if (!ended) return AssertionFailure() << "the job did not end";
  if (!end || std::any_of(signals.begin(), signals.end(),
                          [&](int sig) { return *end == killed_by(sig); })) {
    return AssertionSuccess();
  }
  return AssertionFailure() << "the job ended " << ::testing::PrintToString(*end)
                            << " instead of by one of the signals "
                            << ::testing::PrintToString(signals);
}

std::optional<std::string> ShellSession::file_text(const std::string& name) const {
  return read_text(home_ + "/" + name);
}

AssertionResult ShellSession::job_ends() {
  if (job_ < 0) return AssertionFailure() << "no job seen yet";
  const pid_t job = job_;
  if (comes_to_be([&] { return gone(job); })) return AssertionSuccess();
  return AssertionFailure() << "the job did not end";
}

}  // namespace e2e
