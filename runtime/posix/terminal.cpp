#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "console_events.h"
#include "descriptors.h"
#include "signal_actions.h"

namespace rt::posix {

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handlers and the ends of the process use these atomics");

// Opened once by the key wait, under its lock; read without a lock by the ends of the process and
// by the signal handlers, hence atomic.
std::atomic<int> terminal{-1};
std::atomic<int> wake_read{-1};  // a continue after a stop wakes the reading thread through this
std::atomic<int> wake_write{-1};

// The modes from before the waits. Each wait saves into the slot the one before did not use, so
// that a stop's handler that still sets back the last wait's mode never reads a slot half written.
// `switched` names the slot to set back while a wait has the terminal switched, else -1.
termios saved[2]{};
std::atomic<int> switched{-1};
// The mode of the wait under way and the slot for the next; used only by the waiting thread.
termios wait_mode{};
int next_slot = 0;

// Set once the process has begun to end: no mode is switched from then on. `changing` counts the
// switches under way, so that the end lets them finish and sets the saved mode back last.
std::atomic<bool> ending{false};
std::atomic<int> changing{0};

// One switch of the mode by a wait. Either the end sees it counted and lets it finish, or the
// switch sees that the end has begun and does nothing.
class ModeChange {
 public:
  ModeChange() : allowed_((changing.fetch_add(1), !ending.load())) {}
  ~ModeChange() { changing.fetch_sub(1); }
  ModeChange(const ModeChange&) = delete;
  ModeChange& operator=(const ModeChange&) = delete;
  explicit operator bool() const { return allowed_; }

 private:
  const bool allowed_;
};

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

// Every key costs two switches, so a switch is one system call where that is sound: on Linux with
// a C library whose termios begins as the kernel's does, TCSETS is what tcsetattr(TCSANOW) asks of
// the kernel, without the library's reading back. Elsewhere, tcsetattr.
void set_mode(const termios& mode) {
#if defined(__linux__) && defined(__GLIBC__) && defined(TCSETS) && \
    (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__))
  while (ioctl(terminal.load(), TCSETS, &mode) != 0 && errno == EINTR) {
  }
#else
  while (tcsetattr(terminal.load(), TCSANOW, &mode) != 0 && errno == EINTR) {
  }
#endif
}

// Sets back the mode of the wait that has the terminal switched, if one has. Async-signal-safe.
void set_back() {
  const int slot = switched.load();
  if (slot >= 0) set_mode(saved[slot]);
}

void wake_reader() {
  const unsigned char byte = 0;
  [[maybe_unused]] const ssize_t ignored = write(wake_write.load(), &byte, 1);
}

extern "C" void on_continue(int) {
  const int saved_errno = errno;
  wake_reader();
  errno = saved_errno;
}

// A stop asked for from outside (kill -TSTP) sets back the terminal before the process stops, so
// that the shell finds it as it left it. The reading thread then switches it again: after the
// continue, or at once where the system stops no one for SIGTSTP (a process group without a parent
// in its session, as when the program leads its own session).
extern "C" void on_stop(int sig) {
  const int saved_errno = errno;
  set_back();
  stop_by_default_action(sig);  // stops here until continued, then catches SIGTSTP again
  wake_reader();
  errno = saved_errno;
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
  // Neither installation can fail: the runtime's own signals and handlers (signal_actions.h).
  install_handler(SIGCONT, on_continue);
  // A job started with SIGTSTP ignored is not to be stopped by it.
  if (!ignored_at_start(SIGTSTP)) install_handler(SIGTSTP, on_stop);
}

void drain_wake() {
  unsigned char bytes[64];
  while (read(wake_read.load(), bytes, sizeof bytes) > 0) {
  }
}

void switch_again() {
  ModeChange change;
  if (change && switched.load() >= 0) set_mode(wait_mode);
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool terminal_open() {
  // Not blocking: a byte that poll saw but someone else read leaves the read to poll again.
  const int fd = move_above_stdio(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (fd < 0) return false;
  terminal = fd;
  watch_for_continue();
  return true;
}

void terminal_enter_wait_mode() {
  ModeChange change;
  termios mode{};
  if (!change || tcgetattr(terminal.load(), &mode) != 0) return;
  const int slot = next_slot;
  next_slot ^= 1;
  saved[slot] = mode;
  wait_mode = wait_mode_from(mode);
  switched.store(slot);
  set_mode(wait_mode);
}

void terminal_leave_wait_mode() {
  ModeChange change;
  if (!change) return;  // the end of the process sets the mode back
  set_back();
  switched.store(-1);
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
      switch_again();
      continue;
    }
    const ssize_t got = read(watched[0].fd, buffer, size);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if ((got == 0 && (watched[0].revents & POLLHUP) != 0) || (got < 0 && errno == EIO)) {
      await_close_event();
    }
    return -1;
  }
}

void terminal_restore() {
  ending.store(true);
  // A switch under way on another thread is inside its system call; let it finish, a second at
  // most in case it cannot (the end came in a signal handler on that very thread).
  const timespec millisecond{0, 1000000};
  for (int i = 0; i < 1000 && changing.load() != 0; ++i) nanosleep(&millisecond, nullptr);
  set_back();
}

void terminal_close() {
  terminal_restore();
  switched.store(-1);
  const int fd = terminal.exchange(-1);
  if (fd >= 0) close(fd);
}

}  // namespace rt::posix
