#include "wine_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace wine_test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPoll{50};
// How long the program must use no processor time to count as blocked in a wait.
constexpr std::chrono::milliseconds kQuiet{600};
// How long Wine's console may go on drawing after the program has ended.
constexpr std::chrono::seconds kAfterExit{10};

// Wine's settings for this prefix, no display and no installer prompts; the rest of the
// environment as it is.
std::vector<std::string> environment() {
  const std::vector<std::string> ours = {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all",
                                         "WINEDLLOVERRIDES=mscoree,mshtml=", "TERM=xterm"};
  std::vector<std::string> result = ours;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    const std::string_view name = variable.substr(0, variable.find('='));
    if (name == "WINEPREFIX" || name == "WINEDEBUG" || name == "WINEDLLOVERRIDES" ||
        name == "TERM" || name == "DISPLAY" || name == "WAYLAND_DISPLAY")
      continue;
    result.emplace_back(variable);
  }
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Runs Wine's own helper processes, if they are not up yet, with none of the session's files: they
// would otherwise inherit the program's terminal and hold it open after the program has ended.
void start_wine_helpers(std::vector<char*>& envp) {
  std::string boot = WINEBOOT_PROGRAM;
  char* argv[] = {boot.data(), nullptr};
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

int open_or_throw(const std::filesystem::path& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  return fd;
}

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

WineSession::WineSession(SessionOptions options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "wine-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  directory_ = pattern;

  std::vector<std::string> env = environment();
  std::vector<std::string> args = {WINE_PROGRAM};
  args.insert(args.end(), options.command.begin(), options.command.end());
  std::vector<char*> envp = pointers(env);
  std::vector<char*> argv = pointers(args);

  start_wine_helpers(envp);

  const bool output_file = options.output_to_file || !options.console;
  const int output = output_file ? open_or_throw(directory_ / "stdout", O_WRONLY | O_CREAT) : -1;
  int input = -1, errors = -1, slave = -1;
  if (options.console) {
    // A console of 80 by 25, in a terminal with the interrupt and quit characters as a user has
    // them: Wine's console leaves them on, so that Ctrl+C reaches Wine as SIGINT and Ctrl+\ as
    // SIGQUIT whatever the console's input mode.
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&terminal_, &slave, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty failed");
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_, F_SETFL, O_NONBLOCK);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    if (!options.interrupt_character) {
      termios mode{};
      tcgetattr(slave, &mode);
      mode.c_cc[VINTR] = _POSIX_VDISABLE;
      tcsetattr(slave, TCSANOW, &mode);
    }
    input = errors = slave;
  } else {
    terminal_closed_ = true;
    input = open_or_throw("/dev/null", O_RDONLY);
    errors = open_or_throw(directory_ / "stderr", O_WRONLY | O_CREAT);
  }

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setsid();
    if (slave >= 0) ioctl(slave, TIOCSCTTY, 0);
    dup2(input, STDIN_FILENO);
    dup2(output >= 0 ? output : slave, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (output >= 0) close(output);
  if (errors != input) close(errors);
  close(input);
}

WineSession::~WineSession() {
  if (running()) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (terminal_ >= 0) close(terminal_);
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void WineSession::type(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t written = write(terminal_, keys.data(), keys.size());
    if (written < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        read_terminal(kPoll);
        continue;
      }
      throw std::runtime_error("cannot type on the terminal");
    }
    keys.remove_prefix(static_cast<std::size_t>(written));
  }
}

void WineSession::send(int sig) {
  kill(pid_, sig);
}

bool WineSession::send_to(std::string_view exe_name, int sig) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    // Wine starts each Windows program as a process of its own, in the command's session, with
    // the program's Windows path as its first argument.
    if (pid == pid_ || getsid(pid) != pid_) continue;
    const std::string arguments = contents(entry.path() / "cmdline");
    if (!std::string_view(arguments.c_str()).ends_with(exe_name)) continue;
    return kill(pid, sig) == 0;
  }
  return false;
}

std::string windows_path(std::string_view host_path) {
  std::string path = "Z:";
  for (const char c : host_path) path += c == '/' ? '\\' : c;
  return path;
}

void WineSession::read_terminal(std::chrono::milliseconds timeout) {
  if (terminal_closed_) {
    std::this_thread::sleep_for(timeout);
    return;
  }
  pollfd ready{terminal_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(terminal_, buffer, sizeof buffer);
    if (got > 0) {
      screen_.feed({buffer, static_cast<std::size_t>(got)});
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || errno != EAGAIN) terminal_closed_ = true;  // EIO: nobody holds the terminal
    return;
  }
}

bool WineSession::await_screen(const std::function<bool(const Screen&)>& shown,
                               std::chrono::seconds deadline) {
  const auto end = Clock::now() + deadline;
  while (!shown(screen_)) {
    if (Clock::now() >= end) return false;
    read_terminal(kPoll);
  }
  return true;
}

std::optional<long> WineSession::processor_ticks() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The fields after the command name: state is the first, user and system time the 12th and 13th.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i)
    if (i >= 12) ticks += std::stol(field);
  return ticks;
}

bool WineSession::await_idle(std::chrono::seconds deadline) {
  const auto end = Clock::now() + deadline;
  std::optional<long> last;
  auto quiet_since = Clock::now();
  while (Clock::now() < end) {
    read_terminal(kPoll);
    if (!running()) return false;
    const std::optional<long> ticks = processor_ticks();
    if (!ticks) return false;
    if (ticks != last) {
      last = ticks;
      quiet_since = Clock::now();
    } else if (Clock::now() - quiet_since >= kQuiet) {
      return true;
    }
  }
  return false;
}

bool WineSession::running() {
  if (status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

std::optional<int> WineSession::await_exit(std::chrono::seconds deadline) {
  const auto end = Clock::now() + deadline;
  while (running()) {
    if (Clock::now() >= end) return std::nullopt;
    read_terminal(kPoll);
  }
  // Wine's console may still be drawing; it closes the terminal when it is done.
  const auto quiet_end = Clock::now() + kAfterExit;
  while (!terminal_closed_ && Clock::now() < quiet_end) read_terminal(kPoll);
  return status_;
}

std::string WineSession::output() const {
  return contents(directory_ / "stdout");
}

std::string WineSession::errors() const {
  return contents(directory_ / "stderr");
}

}  // namespace wine_test
