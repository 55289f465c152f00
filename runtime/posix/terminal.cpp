#include "terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>

#include "console_events.h"
#include "descriptors.h"
#include "signal_actions.h"
#include "system_features.h"
#include "terminal_wait.h"

namespace rt::posix {

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handlers and the ends of the process use these atomics");

// The terminal's state, and who touches it in which context:
//   wait         the thread in a key wait: main, or an event's thread that runs a handler. It holds
//                the key wait's lock, so there is one at a time; only it opens, switches and reads.
//   end          terminal_restore, on the thread that ends the process: the quick exit and a
//                refused callback on the thread that called raise or signal, end_by_signal on an
//                event's thread (or the watcher's), terminal_close on the thread that runs the
//                exit-time handlers at the ordinary exit. It may come while a wait on another
//                thread switches.
//   on_stop,     the signal handlers for SIGTSTP and SIGCONT, on whichever of the program's
//   on_continue  threads takes the signal (the runtime's own threads block every signal). They
//                may interrupt the wait's own thread, or run beside a wait on another thread.
//
//   field       written by (context)                      read by (context)
//   terminal    terminal_open, once, before any switch    the switches and reads (wait);
//               (wait); terminal_close sets -1 (end)      set_back (end, on_stop)
//   wake_read   terminal_open, once (wait)                terminal_read (wait)
//   wake_write  terminal_open, once, before the handlers  on_stop, on_continue
//               are installed (wait)
//   saved[2]    terminal_enter_wait_mode, into the slot   set_back (wait, end, on_stop)
//               that next_slot names (wait)
//   next_slot   terminal_enter_wait_mode (wait)           terminal_enter_wait_mode (wait)
//   switched    the wait's slot once saved[] holds it,    set_back (wait, end, on_stop);
//               -1 once the mode is back (wait);          switch_again (wait)
//               -1 at terminal_close (end)
//   wait_mode   terminal_enter_wait_mode (wait)           the switches (wait)
//   ending      terminal_restore: true, never cleared     ModeChange (wait)
//               (end)
//   changing    ModeChange: +1 at its start, -1 at its    terminal_restore (end)
//               end (wait)
//
// What holds. While `switched` names a slot, that slot holds the whole mode from before the wait,
// and no wait writes it again before the wait after next, so a set_back on another thread or in a
// handler never reads it half written. Once `ending` is set and `changing` is 0, no wait switches
// or writes saved[] any more, and the end's set_back is the last switch. Beside saved[], which
// that order guards, every field read outside the wait is atomic; next_slot and wait_mode belong
// to the wait alone.
std::atomic<int> terminal{-1};
std::atomic<int> wake_read{-1};  // a continue after a stop wakes the reading thread through this
std::atomic<int> wake_write{-1};
termios saved[2]{};
int next_slot = 0;
std::atomic<int> switched{-1};
termios wait_mode{};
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
  // Keys one at a time, not a line after editing, and unechoed; no extended input processing, in
  // which a system takes keys such as Ctrl+V (literal next) or Ctrl+O (discard) for itself.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  // The signal characters stay on, so that the quit character still breaks, as the break key does.
  raw.c_lflag |= ISIG;
  // Bytes as typed: Ctrl+S and Ctrl+Q are keys, not flow control; Enter is 13 and Ctrl+J 10, with
  // no carriage return or line feed changed or dropped; the eighth bit stays, for UTF-8 and Alt.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  // The interrupt character is off, and every suspend- and status-like one the system has: Ctrl+C
  // reads as 3 and Ctrl+Z as 26, as in the console's input mode 0, while ISIG keeps the quit
  // character.
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  for (const int c : kSuspendAndStatusCharacters) raw.c_cc[c] = _POSIX_VDISABLE;
  // The terminal is ready to read once one byte is there, with no timer between bytes: the key
  // decoder keeps its own deadline for a lone ESC.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // The output flags stay as they are: what is written looks the same during a wait as outside.
  return raw;
}

// Sets the mode at once, without waiting for output to drain. tcsetattr is async-signal-safe, so
// the stop handler and the ends of the process may use it too.
void set_mode(const termios& mode) {
  while (tcsetattr(terminal.load(), TCSANOW, &mode) != 0 && errno == EINTR) {
  }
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

// Without the pipe, or where the wait cannot watch it, a wait goes on after a stop as before, but
// without switching the mode again.
void watch_for_continue() {
  int ends[2];
  if (!open_pipe(ends, true)) return;
  const int read_end = place_for_wait(ends[0]);
  const int write_end = ends[1];
  if (read_end < 0) {
    close(write_end);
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

}  // namespace

bool terminal_open() {
  // Not blocking: a byte that the wait saw but someone else read leaves the read to wait again.
  // Where the wait cannot watch the descriptor, there is no terminal to read.
  const int fd = place_for_wait(
      move_above_stdio(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)));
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
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout_ms >= 0) {
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  }
  const int fd = terminal.load();
  for (;;) {
    switch (wait_readable(fd, wake_read.load(), deadline)) {
      case Readable::failed:
        return -1;
      case Readable::none:
        return 0;
      case Readable::wake:
        drain_wake();
        switch_again();
        continue;
      case Readable::terminal:
        break;
    }
    const ssize_t got = read(fd, buffer, size);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (terminal_vanished(got, errno)) await_close_event();
    return -1;
  }
}

void terminal_restore() {
  ending.store(true);
  // From here on no switch begins; one under way on another thread is let finish, and that wait
  // ends. A switch is a call that waits for nothing (tcgetattr, or tcsetattr setting the mode at
  // once, without draining output), and this thread is never inside a switch of its own: no end
  // of the process comes from inside one. The quick exit and a refused callback come from raise
  // and signal, end_by_signal from an event's thread after the callback has answered (or from the
  // watcher), terminal_close from the exit-time handlers at the ordinary exit, and no signal
  // handler of the runtime ends the process; one that did would have to set back its own thread's
  // switch itself. (In a background job a switch stops the whole process by SIGTTOU until the job
  // is continued in the foreground; this wait, stopped with it, goes on then.)
  const timespec millisecond{0, 1000000};
  while (changing.load() != 0) nanosleep(&millisecond, nullptr);
  set_back();
}

void terminal_close() {
  terminal_restore();
  switched.store(-1);
  const int fd = terminal.exchange(-1);
  if (fd >= 0) close(fd);
}

}  // namespace rt::posix
