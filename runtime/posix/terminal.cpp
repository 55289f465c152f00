// The terminal's mode and who sets it, on which thread, under which lock:
//   a wait     main, or an event's thread that runs a handler, switches to the wait's mode at the
//              start of a key wait and to the mode between waits at its end (the key wait's own
//              lock makes it one at a time), and reads between, outside this module's lock; the
//              first wait saves the mode from before, which both modes are made from;
//   a stop     the signal thread sets the mode from before back, lets the system stop the process
//              by the stop signal, which it has left pending (process_signals.h: a continue that
//              comes at any moment after the stop signal discards it, and the process goes on;
//              a stop that took the signal and raised it again after a last look for a continue
//              lost one that came in between, which the portable form still does in the instant
//              between its sigwait and its raise), and switches the mode in again once continued,
//              the wait's if a wait is under way, else the mode between waits; a continue after
//              SIGSTOP switches it in again;
//   an end     the thread that ends the process sets the mode back, and no switch comes after.
// A wait that begins in the background switches nothing: the terminal is the shell's. It switches
// once the process is in the foreground, as a read there finds it or a stop's continue does, and
// saves the mode it finds then, which is the mode the job was given there.
// Each of these takes `lock` for all it does to the mode, a stop for the whole stop: so a stop
// that comes while a wait switches finds the switch done or not begun, never half done, and no
// switch comes between a stop's setting back and the process stopped; the end's setting back is
// the last, since every switch looks under the lock whether an end has begun. A wait's blocking
// read takes no lock: a stop, a continue and an end set the mode while it reads.
//
// The handler of a fault is the one exception: it may have interrupted a holder of the lock, so it
// takes none and sets back the saved mode if `switched` says the terminal is switched. The saved
// mode is written only while `switched` is false, and `switched` is set true only after it.
#include "terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "../test_seam.h"
#include "descriptor_wait.h"
#include "descriptors.h"
#include "events_on_their_way.h"
#include "signal_actions.h"
#include "system_features.h"
#include "terminal_mode.h"

namespace rt::posix {

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the fault handler reads these");

// Every setting of the mode takes `lock`, and so does every write of the fields below. The fault
// handler and a wait's read look at the atomics without it.
std::mutex lock;
std::atomic<int> terminal{-1};  // opened by the first wait, closed at the ordinary exit
// The same terminal opened a second time, without blocking, for the rest of a key: a read that
// finds it there takes it at once, and only one that finds nothing waits for the deadline. -1
// where no descriptor was left for it: then a poll comes before each of those reads.
std::atomic<int> at_once{-1};
// Whether the process's group has the terminal: looked at when a wait begins or reads in the
// background, and after stops and continues.
std::atomic<bool> foreground{false};
termios saved{};         // the mode from before the first switch, set back at stops and ends
termios wait_mode{};     // a wait's own mode
termios between_mode{};  // the mode between waits
// The terminal is in one of those two modes: from the first switch on, but at stops and at the end.
std::atomic<bool> switched{false};
// A wait is under way, switched or, in the background, to be switched once in the foreground.
bool waiting = false;
bool ending = false;  // an end has set the terminal back: no switch any more
// Background reads that asked for a stop wait for the signal thread to have made one. Made in
// storage of its own when first used, so that a stop never allocates (the signal thread has no
// way to report a failure), and never destroyed, as a thread may wait for it while the process
// ends.
std::condition_variable& stop_made() {
  alignas(std::condition_variable) static unsigned char storage[sizeof(std::condition_variable)];
  static std::condition_variable* const made = new (storage) std::condition_variable;
  return *made;
}
// How the last stop that a read or write in the background asked for came out.
enum class StopOutcome {
  stopped,      // made and continued, or overtaken by a continue: the read or write is tried again
  not_stopped,  // a process group that the system stops for no one, or a process that is ending
  deferred,     // an event that came before it is on its way: asked for again once it settled
};
std::uint64_t stops = 0;
StopOutcome last_stop = StopOutcome::not_stopped;
int stop_asked = 0;  // the signal that a read or write in the background sent, until taken

// The mode between waits, from the mode before: keys typed or pasted while no wait is under way
// queue up as they are, for the waits to come, and nothing of them reaches the screen. Keys one at
// a time, not a line after editing, and unechoed; no extended input processing, in which a system
// takes keys such as Ctrl+V (literal next) or Ctrl+O (discard) for itself. The interrupt, quit and
// suspend characters keep the meaning they had, so that Ctrl+C is the interrupt event outside a
// wait, as on the console.
termios between_mode_from(const termios& mode) {
  termios raw = mode;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  // Bytes as typed: Ctrl+S and Ctrl+Q are keys, not flow control; Enter is 13 and Ctrl+J 10, with
  // no carriage return or line feed changed or dropped; the eighth bit stays, for UTF-8 and Alt.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  // The terminal is ready to read once one byte is there, with no timer between bytes: the key
  // decoder keeps its own deadline for a lone ESC.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // The output flags stay as they are: what is written looks the same as before the run.
  return raw;
}

// A wait's mode, from the mode between waits: the signal characters stay on, so that the quit
// character still breaks, as the break key does; the interrupt character is off, and every
// suspend- and status-like one the system has: Ctrl+C reads as 3 and Ctrl+Z as 26, as in the
// console's input mode 0.
termios wait_mode_from(const termios& between) {
  termios raw = between;
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  for (const int c : kSuspendAndStatusCharacters) raw.c_cc[c] = _POSIX_VDISABLE;
  return raw;
}

// The process's own group, which it never leaves: the runtime changes no group, and a parent may
// move a child into another only until the child's exec.
pid_t own_group() {
  static const pid_t group = getpgrp();
  return group;
}

// Whether the process's group is the terminal's foreground group.
bool in_foreground(int fd) {
  return tcgetpgrp(fd) == own_group();
}

// Sets the mode at once, without waiting for output to drain, while the process is in the
// terminal's foreground: in the background the terminal is the shell's. Async-signal-safe.
void set_mode(int fd, bool in_front, const termios& mode) {
  if (fd < 0 || !in_front) return;
  while (set_terminal_mode(fd, mode) != 0 && errno == EINTR) {
  }
}

// Under the lock: the first switch, of the wait under way, once the process is in the foreground.
// The mode it finds then is the mode the job was given there, the mode from before that stops and
// the end set back, and both of the runtime's modes are made from it: in the background the
// terminal's mode is the shell's, which may be its line editor's.
void switch_in_if_in_front() {
  if (!waiting || switched.load() || ending || !foreground) return;
  termios mode{};
  if (tcgetattr(terminal.load(), &mode) != 0) return;
  saved = mode;
  between_mode = between_mode_from(mode);
  wait_mode = wait_mode_from(between_mode);
  test_seam::reach(test_seam::Point::wait_switches);
  set_mode(terminal, true, wait_mode);
  switched.store(true);
}

// Under the lock: sets back the mode from before, if the terminal is switched.
void set_back() {
  if (switched.load()) set_mode(terminal, foreground, saved);
}

// Under the lock, after a stop or a continue: looks again whether the process is in the
// foreground, and there switches the runtime's mode on again, the wait's or the one between
// waits, since whoever had the terminal meanwhile may have changed it; not once an end has set it
// back.
void switch_back_in() {
  const int fd = terminal.load();
  if (fd >= 0) foreground = in_foreground(fd);
  const termios& mode = waiting ? wait_mode : between_mode;
  if (switched.load() && !ending) set_mode(terminal, foreground, mode);
  switch_in_if_in_front();
}

// A read that the system refused because the process is in the background, where every thread
// blocks SIGTTIN: the terminal is there, but not this process's now.
bool refused_in_background(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group >= 0 && group != own_group();
}

// Under the lock, on the signal thread, for the stop signal `sig`, pending: the whole of a stop.
// `may_defer`: whether a stop that a read or write asked for may wait for events on their way,
// which the signal thread hands out and so must not wait for when it reads or writes itself.
void make_stop(int sig, bool may_defer) {
  set_back();
  test_seam::reach(test_seam::Point::stop_sets_back);
  StopOutcome outcome = StopOutcome::stopped;
  // A stop that a read or write in the background asked for is not made once the process is in
  // the foreground (a shell's fg that sends no continue came between), as the system stops only a
  // reader or writer that is in the background as it reads or writes. Nor while an event that came
  // before it is on its way, or once the process has begun to end: the system acts on the signals
  // that came before a read before the read stops the process, and a SIGTERM or SIGHUP that comes
  // with a continue (timeout's, a shell's at its exit) ends a reader in the background, rather
  // than leaving it stopped with the event's end half done and no continue to come.
  const bool asked = stop_asked == sig;
  stop_asked = 0;
  const int fd = terminal.load();
  if (asked && fd >= 0 && in_foreground(fd)) {
    discard_pending(sig);  // the read or write goes on in the foreground
  } else if (asked && (ending || (may_defer && events_unsettled()))) {
    discard_pending(sig);
    outcome = ending ? StopOutcome::not_stopped : StopOutcome::deferred;
  } else {
    test_seam::reach(test_seam::Point::stop_is_made);
    // The system makes the stop, unless a continue that came since the stop signal has discarded
    // it, as the system ends a stop that a continue overtakes.
    stop_if_pending(sig);
    // Continued, or never stopped where the system stops no one for `sig`.
    outcome = pending(SIGCONT) ? StopOutcome::stopped : StopOutcome::not_stopped;
  }
  switch_back_in();
  ++stops;
  last_stop = outcome;
  stop_made().notify_all();
}

// A read or a write in the background: the process group is stopped by `sig`, SIGTTIN or
// SIGTTOU, as the system stops a reader or writer in the background that has not blocked it (every
// thread here blocks them), and the read or write is tried again once continued; how the stop came
// out says whether it was (StopOutcome). Under `guard`. The signal thread makes the stop; when it
// reads or writes itself (the callback of an event that had no thread of its own runs there), it
// makes it here instead of waiting for itself.
StopOutcome stop_in_background(std::unique_lock<std::mutex>& guard, int sig) {
  const std::uint64_t before = stops;
  stop_asked = sig;
  kill(0, sig);
  test_seam::reach(test_seam::Point::stop_asked_for);
  if (on_signal_thread()) {
    make_stop(sig, false);
  } else {
    stop_made().wait(guard, [&] { return stops != before; });
  }
  return last_stop;
}

// Under the lock, for a continue: a stop that a read or write in the background asked for, and that
// the signal thread has not made, ends as a stop that a continue ends, and the read or write is
// tried again: a continue that came before the signal thread saw the stop signal has discarded it.
// The stop signal, where it is still pending, is still the one asked for.
void continue_ends_stop_asked_for() {
  if (stop_asked == 0) return;
  ++stops;
  last_stop = StopOutcome::stopped;
  stop_made().notify_all();
}

// A read or write in the background that has met a stop: whether it is tried again, after the
// events on their way have settled where the stop waits for them.
bool try_again_after(StopOutcome outcome, std::unique_lock<std::mutex>& guard) {
  if (outcome == StopOutcome::deferred) {
    guard.unlock();
    await_events_caught_before();
  }
  return outcome != StopOutcome::not_stopped;
}

// How long a wait in the background that cannot stop (SIGTTIN ignored at start) waits before it
// looks again whether the process has come to the foreground, where no signal tells it.
constexpr auto kLookForForeground = std::chrono::milliseconds(100);

// A wait that reads in the background: takes the terminal once the process is in the foreground,
// whether a continue brings it there or the shell alone (bash's and zsh's fg of a job that runs).
// Until then it stops, as a read in the background would, or, where it may not, waits without
// touching the terminal. False when the process was not stopped where it asked to be.
bool wait_for_foreground(int fd, bool may_stop) {
  for (;;) {
    {
      std::unique_lock guard(lock);
      foreground = in_foreground(fd);
      switch_in_if_in_front();
      // A terminal that is no longer there is not the shell's either: the read tells what it is.
      if (!refused_in_background(fd)) return true;
      if (may_stop) {
        if (!try_again_after(stop_in_background(guard, SIGTTIN), guard)) return false;
        continue;
      }
    }
    std::this_thread::sleep_for(kLookForForeground);
  }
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

TerminalOpening terminal_open() {
  // Where the wait cannot watch the descriptor, there is no terminal to read.
  int fd = place_for_wait(move_above_stdio(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)));
  if (fd < 0) {
    // A terminal that hung up before the first wait could open it is a window that closed too.
    return standard_stream_hung_up() ? TerminalOpening::hung_up : TerminalOpening::none;
  }
  // A /dev/tty that is no terminal (a container may bind /dev/null there) is no console.
  if (!isatty(fd)) {
    close_descriptor(fd);
    return TerminalOpening::none;
  }
  const bool in_front = in_foreground(fd);
  const int second =
      move_above_stdio(open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  std::lock_guard guard(lock);
  foreground = in_front;
  terminal = fd;
  at_once = second;
  return TerminalOpening::opened;
}

bool terminal_write_may_go_on(int fd) {
  // Once the terminal is open, whether the process is in its foreground is known, looked at again
  // after every stop and continue, the ways a job in front is sent to the background: a job in
  // front writes without asking. (Another terminal than this one stops no writer anyway.)
  if (terminal.load() >= 0 && foreground.load()) return true;
  for (;;) {
    const pid_t group = tcgetpgrp(fd);
    if (group < 0 || group == own_group()) return true;
    termios mode{};
    if (tcgetattr(fd, &mode) != 0 || (mode.c_lflag & TOSTOP) == 0) return true;
    // Once continued the write goes on, wherever the process is then: the writer holds the output,
    // which the handler of an event run on the signal thread may be waiting for, so it asks for no
    // second stop; only a stop put off for an event on its way is asked for again.
    std::unique_lock guard(lock);
    const StopOutcome outcome = stop_in_background(guard, SIGTTOU);
    if (outcome != StopOutcome::deferred) return outcome == StopOutcome::stopped;
    try_again_after(outcome, guard);
  }
}

bool terminal_hung_up() {
  termios mode{};
  const int fd = terminal.load();
  if (fd >= 0) return tcgetattr(fd, &mode) != 0 && terminal_vanished(-1, errno);
  int opened = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // A terminal that hangs up is no longer the session's: /dev/tty opens nothing then.
  const bool there = opened >= 0 && tcgetattr(opened, &mode) == 0;
  close_descriptor(opened);
  return !there;
}

void terminal_enter_wait_mode() {
  std::lock_guard guard(lock);
  waiting = true;
  // In the background the process may have come to the foreground since it last looked.
  if (!foreground) foreground = in_foreground(terminal.load());
  if (!switched.load()) {
    switch_in_if_in_front();
  } else if (!ending) {
    test_seam::reach(test_seam::Point::wait_switches);
    set_mode(terminal, foreground, wait_mode);
  }
}

void terminal_leave_wait_mode() {
  std::lock_guard guard(lock);
  waiting = false;
  if (!ending && switched.load()) set_mode(terminal, foreground, between_mode);
}

long terminal_read(unsigned char* buffer, std::size_t size, int timeout_ms, bool may_stop) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout_ms >= 0) {
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  }
  const int fd = terminal.load();
  // Only a partial sequence has a deadline: otherwise the read itself is the wait. The rest of a
  // sequence is mostly there already, as a terminal sends a key's bytes together: a read that does
  // not wait looks first, and the deadline is watched only once it has found nothing.
  const int quick = deadline ? at_once.load() : -1;
  bool look_first = quick >= 0;
  for (;;) {
    if (deadline && !look_first) {
      switch (wait_readable(fd, deadline)) {
        case Readiness::failed:
          return kReadFailed;
        case Readiness::none:
          return kReadTimedOut;
        case Readiness::ready:
          break;
      }
    }
    // A read in the background would fail at once: the wait waits for the foreground first.
    if (!foreground.load() && !wait_for_foreground(fd, may_stop)) return kReadFailed;
    const ssize_t got = read(look_first ? quick : fd, buffer, size);
    look_first = false;
    if (got > 0) return static_cast<long>(got);
    const int error = errno;
    if (got < 0 && (error == EINTR || error == EAGAIN)) continue;
    if (terminal_gone(fd, got, error)) return kReadHungUp;
    if (got < 0 && error == EIO) {
      // Refused in the background, which the process had not seen coming.
      std::lock_guard guard(lock);
      foreground = false;
      continue;
    }
    return kReadFailed;
  }
}

void terminal_stop(int sig) {
  std::lock_guard guard(lock);
  make_stop(sig, true);
}

void terminal_continued() {
  std::lock_guard guard(lock);
  switch_back_in();
  continue_ends_stop_asked_for();
}

void terminal_restore() {
  std::lock_guard guard(lock);
  ending = true;
  set_back();
}

void terminal_restore_in_fault() {
  if (switched.load()) set_mode(terminal, foreground, saved);
}

void terminal_close() {
  std::lock_guard guard(lock);
  ending = true;
  set_back();
  switched.store(false);
  // The descriptor stays open until the process ends: a handler's wait on another thread may still
  // be reading it, and a number closed under a read could be reused for another file.
  terminal.store(-1);
}

}  // namespace rt::posix
