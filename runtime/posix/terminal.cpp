#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "descriptors.h"

namespace rt::posix {

namespace {

// Opened once by the key wait, under its lock; read without a lock by the ends of the process and
// by the signal handlers, hence atomic.
std::atomic<int> terminal{-1};
std::atomic<int> wake_read{-1};  // a continue after a stop wakes the reading thread through this
std::atomic<int> wake_write{-1};

// The mode from before the wait under way, and the mode of the wait. `switched` is set only after
// `saved` holds the mode to go back to.
termios saved{};
termios wait_mode{};
std::atomic<bool> switched{false};

termios wait_mode_from(const termios& mode) {
  termios raw = mode;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void set_mode(const termios& mode) {
  while (tcsetattr(terminal.load(), TCSANOW, &mode) != 0 && errno == EINTR) {
  }
}

extern "C" void on_continue(int) {
  const int saved_errno = errno;
  const unsigned char byte = 0;
  [[maybe_unused]] const ssize_t ignored = write(wake_write.load(), &byte, 1);
  errno = saved_errno;
}

// A stop asked for from outside (kill -TSTP) sets back the terminal before the process stops, so
// that the shell finds it as it left it; the continue switches it again.
extern "C" void on_stop(int sig) {
  const int saved_errno = errno;
  terminal_restore();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  struct sigaction ours {};
  sigaction(sig, &action, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);  // stops here until continued
  sigaction(sig, &ours, nullptr);
  errno = saved_errno;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void watch_for_continue() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  const int read_end = move_above_stdio(ends[0]);
  const int write_end = move_above_stdio(ends[1]);
  if (read_end < 0 || write_end < 0) {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
    return;
  }
  wake_read = read_end;
  wake_write = write_end;
  install(SIGCONT, on_continue);
  install(SIGTSTP, on_stop);
}

void drain_wake() {
  unsigned char bytes[64];
  while (read(wake_read.load(), bytes, sizeof bytes) > 0) {
  }
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool terminal_open() {
  const int fd = move_above_stdio(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (fd < 0) return false;
  terminal = fd;
  watch_for_continue();
  return true;
}

void terminal_enter_wait_mode() {
  termios mode{};
  if (tcgetattr(terminal.load(), &mode) != 0) return;
  saved = mode;
  wait_mode = wait_mode_from(mode);
  switched.store(true, std::memory_order_release);
  set_mode(wait_mode);
}

void terminal_leave_wait_mode() {
  if (!switched.load(std::memory_order_acquire)) return;
  set_mode(saved);
  switched.store(false, std::memory_order_release);
}

long terminal_read(unsigned char* buffer, std::size_t size, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd watched[2] = {{terminal.load(), POLLIN, 0}, {wake_read.load(), POLLIN, 0}};
    const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
    const int ready = poll(watched, count, timeout_ms < 0 ? -1 : milliseconds_until(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (ready == 0) return 0;
    if (count == 2 && (watched[1].revents & POLLIN) != 0) {
      drain_wake();
      if (switched.load(std::memory_order_acquire)) set_mode(wait_mode);
      continue;
    }
    const ssize_t got = read(watched[0].fd, buffer, size);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return -1;
  }
}

void terminal_restore() {
  if (switched.load(std::memory_order_acquire)) tcsetattr(terminal.load(), TCSANOW, &saved);
}

void terminal_close() {
  terminal_restore();
  switched = false;
  const int fd = terminal.exchange(-1);
  if (fd >= 0) close(fd);
}

}  // namespace rt::posix
