/*
 * Runs one program on a new pseudo-terminal and plays the person at it from the master side. After
 * start, a caller pairs wait_for_key_mode and send with read_back, then takes the wait status from
 * finish; `pid_` and `master_` carry the session between these calls. The waits in read_back,
 * wait_for_key_mode and finish give up after kPatience, and the destructor kills and reaps a
 * program that finish has not.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace bench {

namespace {

// How long the program may take for anything before the harness gives up on it.
constexpr auto kPatience = std::chrono::seconds(5);
// How long a program is left after its terminal shows single-key input, to reach its blocking read.
constexpr auto kSettle = std::chrono::milliseconds(1);

// Rounds up, so 0.3 ms left gives poll 1 ms rather than a busy loop of zero timeouts. A passed
// deadline gives 0, since poll takes a negative timeout as endless.
int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtySession::~PtySession() {
  // A failed fork leaves -1 here, and kill(-1, ...) would signal every process it may reach.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtySession::start(const std::vector<std::string>& argv) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return false;
  termios mode{};
  if (tcgetattr(master_, &mode) != 0) return false;
  // Read before the fork, while the program cannot have changed the mode yet; with both flags set,
  // as_delivered turns "a\n" into "a\r\n".
  translates_newline_ = (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // Only a session leader without a controlling terminal can take one with TIOCSCTTY, so setsid
    // comes first.
    setsid();
    const int slave = open(name, O_RDWR | O_NOCTTY);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    if (slave > 2) close(slave);
    execvp(args[0], args.data());
    _exit(127);
  }
  return true;
}

std::string PtySession::as_delivered(std::string_view written) const {
  std::string delivered;
  for (char c : written) {
    if (c == '\n' && translates_newline_) delivered += '\r';
    delivered += c;
  }
  return delivered;
}

std::optional<Clock::time_point> PtySession::read_back(std::string_view expected) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  std::size_t got = 0;
  char buffer[256];
  while (got < expected.size()) {
    pollfd readable{master_, POLLIN, 0};
    const int ready = poll(&readable, 1, milliseconds_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    // Never asks for more than is missing, so bytes after the expected text stay for the next
    // call: 600 bytes are read as at most 256, 256 and 88.
    const std::size_t wanted = std::min(sizeof buffer, expected.size() - got);
    const ssize_t n = read(master_, buffer, wanted);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return std::nullopt;
    if (expected.substr(got, static_cast<std::size_t>(n)) != std::string_view(buffer, n)) {
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  return Clock::now();
}

bool PtySession::wait_for_key_mode() {
  const Clock::time_point deadline = Clock::now() + kPatience;
  // The master reports the mode of the terminal's program side.
  for (termios mode{}; Clock::now() < deadline;) {
    if (tcgetattr(master_, &mode) != 0) return false;
    if ((mode.c_lflag & ICANON) == 0) {
      std::this_thread::sleep_for(kSettle);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

Clock::time_point PtySession::send(std::string_view bytes) {
  // Taken before the write, so that the time of the write itself counts in the latency.
  const Clock::time_point sent = Clock::now();
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return sent;
}

std::optional<int> PtySession::finish() {
  const Clock::time_point deadline = Clock::now() + kPatience;
  std::optional<int> result;
  char buffer[256];
  while (pid_ > 0) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    // An error other than EINTR leaves no child to wait for, so the result stays empty; 0 means
    // the program still runs.
    if (ended == pid_ || (ended < 0 && errno != EINTR)) {
      if (ended == pid_) result = status;
      pid_ = -1;
      break;
    }
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      break;
    }
    // Whatever the program still writes is read away, so that it never blocks on a full terminal.
    pollfd readable{master_, POLLIN, 0};
    // The 1 ms timeout brings the loop back to waitpid soon, the only place where the program's
    // end is noticed.
    const int ready = poll(&readable, 1, 1);
    const bool drained = ready > 0 && read(master_, buffer, sizeof buffer) > 0;
    // A hung-up terminal is ready at once and reads nothing: wait a little between the checks.
    if (ready != 0 && !drained) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(master_);
  // Keeps the destructor from closing the descriptor a second time.
  master_ = -1;
  return result;
}

}  // namespace bench
