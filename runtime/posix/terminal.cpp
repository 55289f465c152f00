// The controlling terminal's waits, reads and ends, as steps of its one state
// (controlling_terminal.h, terminal_state.h); its stops and continues are job_control.cpp's.
//   a wait     main, or an event's thread that runs a handler, switches to the wait's mode at the
//              start of a key wait and to the mode between waits at its end (the key wait's own
//              lock makes it one at a time), and reads between, outside the terminal's lock; the
//              first switch reads the given mode, which both of the runtime's modes are made from;
//   an end     the thread that ends the process gives the terminal back, and no switch comes after.
// A wait that begins in the background switches nothing: the terminal is the shell's. It switches
// once the process is in the foreground, as a read there finds it or a stop's continue does, and
// reads the given mode then, which is the mode the job was given there.
#include "terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "controlling_terminal.h"
#include "descriptor_wait.h"
#include "descriptors.h"
#include "job_control.h"
#include "system_features.h"

namespace rt::posix {

namespace {

// Whether a standard stream is a terminal that has gone: the trace that a hang-up leaves of the
// controlling terminal it has taken away (a file or a pipe answers ENOTTY, never an error of a
// terminal that has gone).
bool standard_stream_gone() {
  termios mode{};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (tcgetattr(fd, &mode) != 0 && terminal_gone_error(-1, errno)) return true;
  }
  return false;
}

}  // namespace

bool terminal_gone(int fd, long got, int error) {
  return terminal_gone_error(got, error) && !refused_in_background(fd);
}

TerminalOpening terminal_open() {
  // Where the wait cannot watch the descriptor, there is no terminal to read.
  int fd = place_for_wait(move_above_stdio(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)));
  if (fd < 0) {
    // A terminal that hung up before the first wait could open it is a window that closed too.
    return standard_stream_gone() ? TerminalOpening::hung_up : TerminalOpening::none;
  }
  // A /dev/tty that is no terminal (a container may bind /dev/null there) is no console.
  if (!isatty(fd)) {
    close_descriptor(fd);
    return TerminalOpening::none;
  }
  const bool in_front = in_foreground(fd);
  const int second =
      move_above_stdio(open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  ControllingTerminal& terminal = controlling_terminal();
  std::lock_guard guard(terminal.lock);
  terminal.opened(fd, second, in_front);
  return TerminalOpening::opened;
}

bool controlling_terminal_gone() {
  termios mode{};
  const int fd = controlling_terminal().fd();
  if (fd >= 0) return tcgetattr(fd, &mode) != 0 && terminal_gone_error(-1, errno);
  int opened = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // A terminal that hangs up is no longer the session's: /dev/tty opens nothing then.
  const bool there = opened >= 0 && tcgetattr(opened, &mode) == 0;
  close_descriptor(opened);
  return !there;
}

void terminal_enter_wait_mode() {
  ControllingTerminal& terminal = controlling_terminal();
  std::lock_guard guard(terminal.lock);
  terminal.apply(TerminalEvent::wait_begins);
  // In the background the process may have come to the foreground since it last looked.
  if (!terminal.state().foreground) terminal.look();
}

void terminal_leave_wait_mode() {
  ControllingTerminal& terminal = controlling_terminal();
  std::lock_guard guard(terminal.lock);
  terminal.apply(TerminalEvent::wait_ends);
}

long terminal_read(unsigned char* buffer, std::size_t size, int timeout_ms, bool may_stop) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout_ms >= 0) {
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  }
  ControllingTerminal& terminal = controlling_terminal();
  const int fd = terminal.fd();
  // Only a partial sequence has a deadline: otherwise the read itself is the wait. The rest of a
  // sequence is mostly there already, as a terminal sends a key's bytes together: a read that does
  // not wait looks first, and the deadline is watched only once it has found nothing.
  const int quick = deadline ? terminal.at_once() : -1;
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
    if (!terminal.foreground() && !wait_for_foreground(may_stop)) return kReadFailed;
    const ssize_t got = read(look_first ? quick : fd, buffer, size);
    look_first = false;
    if (got > 0) return static_cast<long>(got);
    const int error = errno;
    if (got < 0 && (error == EINTR || error == EAGAIN)) continue;
    if (terminal_gone(fd, got, error)) return kReadHungUp;
    if (got < 0 && error == EIO) {
      // Refused in the background, which the process had not seen coming: the next round waits
      // for the foreground.
      std::lock_guard guard(terminal.lock);
      terminal.apply(TerminalEvent::read_refused);
      continue;
    }
    return kReadFailed;
  }
}

void terminal_end() {
  ControllingTerminal& terminal = controlling_terminal();
  std::lock_guard guard(terminal.lock);
  terminal.apply(TerminalEvent::end);
}

void terminal_end_in_fault() {
  controlling_terminal().give_back_in_fault();
}

void terminal_close() {
  ControllingTerminal& terminal = controlling_terminal();
  std::lock_guard guard(terminal.lock);
  terminal.apply(TerminalEvent::end);
  // Neither descriptor is closed: a handler's wait on another thread may still be reading one,
  // and a number closed under a read could be reused for another file. Both go with the process.
  terminal.closed();
}

}  // namespace rt::posix
