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
#include "descriptor_wait.h"
#include "descriptors.h"
#include "signal_actions.h"
#include "system_features.h"

namespace rt::posix {

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handlers and the ends of the process use these atomics");

// The terminal's state, and who touches it in which context:
//   wait         the thread in a key wait: main, or an event's thread that runs a handler. It holds
//                the key wait's lock, so there is one at a time; only it opens, switches and reads.
//   end          terminal_restore, on the thread that ends the process (the quick exit and a
//                refused callback on the thread that called raise or signal, end_by_signal on an
//                event's thread, terminal_close at the ordinary exit), or in the handler of a
//                signal that ends the process.
//   stop, cont   terminal_on_stop and terminal_on_continue, the handlers of the stop signals and
//                of SIGCONT, on whichever of the program's threads takes the signal (the runtime's
//                own threads block every signal).
// No handler ever runs on a thread inside a switch: a switch blocks every signal on its thread
// while it lasts (under ThreadSanitizer one may: see own_switches). So a handler, or an end on any
// thread, can wait for the switches under way on other threads, which wait for nothing.
//
//   field          written by (context)                  read by (context)
//   terminal       terminal_open, once (wait);           everyone who reads or sets the mode
//                  terminal_close sets -1 (end)
//   foreground     terminal_open (wait); the handlers    set_mode (all)
//                  after a stop or a continue (stop,
//                  cont)
//   saved[2],      terminal_enter_wait_mode, into the    set_back (wait, end, stop),
//   wait_modes[2]  slot that next_slot names (wait)      switch_back_in (stop, cont)
//   next_slot      terminal_enter_wait_mode (wait)       terminal_enter_wait_mode (wait)
//   switched       the wait's slot once both modes are   set_back, switch_back_in (all)
//                  there, -1 once the mode is back
//                  (wait); -1 at terminal_close (end)
//   ending         terminal_restore: true, never         ModeChange (wait),
//                  cleared (end)                         switch_back_in (stop, cont)
//   changing       ModeChange: +1 at its start, -1 at    HandlerTurn (stop, cont),
//                  its end (wait)                        terminal_restore (end)
//   handling       HandlerTurn: +1 at its start, -1 at   ModeChange (wait),
//                  its end (stop, cont)                  terminal_restore (end)
//   own_switches,  per thread, as ModeChange and         HandlerTurn (stop, cont),
//   own_turns      HandlerTurn count themselves in       terminal_restore (end)
//
// What holds. While `switched` names a slot, that slot holds the whole mode from before the wait
// and the wait's own mode, and no wait writes it again before the wait after next. A switch and a
// handler's turn never overlap: each counts itself in, then looks at the other's count, and backs
// off (the switch) or waits (the handler) while the other is under way. A handler's turn spans a
// whole stop, so no switch comes between the mode set back and the process stopped. Once `ending`
// is set and no switch and no handler are under way, nobody sets the mode any more but the end,
// whose set_back is the last. The mode is set only while the process's group is the terminal's
// foreground group: in the background the terminal is the shell's. The group in the foreground
// changes while the process is stopped (a shell's fg and bg), so it is looked at when the terminal
// is opened and after every stop and continue, not at every switch.
std::atomic<int> terminal{-1};
std::atomic<bool> foreground{false};
termios saved[2]{};
termios wait_modes[2]{};
int next_slot = 0;
std::atomic<int> switched{-1};
std::atomic<bool> ending{false};
std::atomic<int> changing{0};
std::atomic<int> handling{0};

// How many of the switches and of the handlers' turns under way are this thread's own: none, as
// far as the kernel goes, since a switch blocks every signal and a handler runs with every signal
// blocked. But ThreadSanitizer catches a signal itself and runs the program's handler at the end
// of its next intercepted call (tcgetattr is one), whatever the thread's mask then: a handler or
// an end that waited for a switch or a turn of its own thread would wait for ever. Read in signal
// handlers: a thread_local of the program itself is in its static TLS block, set up with the
// thread.
thread_local int own_switches = 0;
thread_local int own_turns = 0;

void pause_a_moment() {
  const timespec millisecond{0, 1000000};
  nanosleep(&millisecond, nullptr);
}

// One switch of the mode by a wait, with every signal blocked on its thread. Either the end sees
// it counted and lets it finish, or the switch sees that the end has begun and does nothing; a
// handler under way is let finish before the switch begins.
class ModeChange {
 public:
  ModeChange() {
    block_all_signals(mask_);
    ++own_switches;
    for (;;) {
      changing.fetch_add(1);
      if (handling.load() == 0) break;
      changing.fetch_sub(1);
      while (handling.load() != 0) pause_a_moment();
    }
    allowed_ = !ending.load();
  }
  ~ModeChange() {
    changing.fetch_sub(1);
    --own_switches;
    set_signal_mask(mask_);
  }
  ModeChange(const ModeChange&) = delete;
  ModeChange& operator=(const ModeChange&) = delete;
  explicit operator bool() const { return allowed_; }

 private:
  sigset_t mask_;
  bool allowed_ = false;
};

// A stop's or a continue's handler at the terminal: it begins once no switch is under way on
// another thread, and no switch begins until it ends. Async-signal-safe.
class HandlerTurn {
 public:
  HandlerTurn() {
    handling.fetch_add(1);
    ++own_turns;
    while (changing.load() > own_switches) pause_a_moment();
  }
  ~HandlerTurn() {
    --own_turns;
    handling.fetch_sub(1);
  }
  HandlerTurn(const HandlerTurn&) = delete;
  HandlerTurn& operator=(const HandlerTurn&) = delete;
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

// Whether the process's group is the terminal's foreground group. Async-signal-safe.
bool in_foreground(int fd) {
  return tcgetpgrp(fd) == getpgrp();
}

// Sets the mode at once, without waiting for output to drain, while the process is in the
// terminal's foreground. tcsetattr is async-signal-safe, so the handlers and the ends of the
// process use this too.
void set_mode(const termios& mode) {
  const int fd = terminal.load();
  if (fd < 0 || !foreground.load()) return;
  while (tcsetattr(fd, TCSANOW, &mode) != 0 && errno == EINTR) {
  }
}

// Sets back the mode of the wait that has the terminal switched, if one has.
void set_back() {
  const int slot = switched.load();
  if (slot >= 0) set_mode(saved[slot]);
}

// After a stop or a continue: looks again whether the process is in the foreground, and there
// switches the wait's mode on again, since whoever had the terminal meanwhile may have changed it;
// not once the process has begun to end.
void switch_back_in() {
  const int fd = terminal.load();
  if (fd >= 0) foreground.store(in_foreground(fd));
  const int slot = switched.load();
  if (slot >= 0 && !ending.load()) set_mode(wait_modes[slot]);
}

// A read that the system refused because the process is in the background, where the read's
// thread blocks SIGTTIN (an event's thread): the terminal is there, but not this process's now.
bool refused_in_background(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group >= 0 && group != getpgrp();
}

// Whether a standard stream is a terminal that has hung up: the trace that a hang-up leaves of the
// controlling terminal it has taken away (a file or a pipe answers ENOTTY, never an error of a
// vanished terminal).
bool standard_stream_hung_up() {
  termios mode{};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (tcgetattr(fd, &mode) != 0 && terminal_vanished(-1, errno)) return true;
  }
  return false;
}

}  // namespace

bool terminal_gone(int fd, long got, int error) {
  return terminal_vanished(got, error) && !refused_in_background(fd);
}

bool terminal_open() {
  // Not blocking: a byte that the wait saw but someone else read leaves the read to wait again.
  // Where the wait cannot watch the descriptor, there is no terminal to read.
  const int fd = place_for_wait(
      move_above_stdio(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)));
  if (fd < 0) {
    // A terminal that hung up before the first wait could open it is a window that closed too.
    if (standard_stream_hung_up()) await_close_event();
    return false;
  }
  foreground = in_foreground(fd);
  terminal = fd;
  return true;
}

void terminal_enter_wait_mode() {
  ModeChange change;
  termios mode{};
  if (!change || tcgetattr(terminal.load(), &mode) != 0) return;
  const int slot = next_slot;
  next_slot ^= 1;
  saved[slot] = mode;
  wait_modes[slot] = wait_mode_from(mode);
  switched.store(slot);
  set_mode(wait_modes[slot]);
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
    switch (wait_readable(fd, deadline)) {
      case Readiness::failed:
        return -1;
      case Readiness::none:
        return 0;
      case Readiness::ready:
        break;
    }
    const ssize_t got = read(fd, buffer, size);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (terminal_gone(fd, got, errno)) await_close_event();
    return -1;
  }
}

void terminal_on_stop(int sig) {
  const int saved_errno = errno;
  // The shell finds the terminal as it left it; the turn lasts the whole stop, so that no wait
  // switches the mode between the setting back and the stop.
  HandlerTurn turn;
  set_back();
  stop_by_default_action(sig);  // stops here until continued, then catches `sig` again
  // Continued, or never stopped where the system stops no one for `sig` (a process group without
  // a parent in its session, as when the program leads its own session).
  switch_back_in();
  errno = saved_errno;
}

void terminal_on_continue(int) {
  const int saved_errno = errno;
  HandlerTurn turn;
  switch_back_in();
  errno = saved_errno;
}

void terminal_restore() {
  ending.store(true);
  // From here on no switch begins. One under way on another thread, and a handler's turn, are let
  // finish: a switch waits for nothing (tcgetattr, or tcsetattr setting the mode at once without
  // draining output), a handler's turn for a stop at most, which stops this thread too. Neither
  // is ever under way on this thread: a switch blocks every signal, and every signal is blocked
  // while one of the runtime's handlers runs, so the handler of a signal that ends the process
  // never interrupts one.
  while (changing.load() > own_switches || handling.load() > own_turns) pause_a_moment();
  set_back();
}

void terminal_close() {
  terminal_restore();
  switched.store(-1);
  const int fd = terminal.exchange(-1);
  if (fd >= 0) close(fd);
}

}  // namespace rt::posix
