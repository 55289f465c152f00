#include "controlling_terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../test_seam.h"
#include "system_features.h"
#include "terminal_mode.h"

namespace rt::posix {

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<Held>::is_always_lock_free,
              "the fault handler reads these");

// The mode between waits, from the given mode: keys typed or pasted while no wait is under way
// queue up as they are, for the waits to come, and nothing of them reaches the screen. Keys one at
// a time, not a line after editing, and unechoed; no extended input processing, in which a system
// takes keys such as Ctrl+V (literal next) or Ctrl+O (discard) for itself. The interrupt, quit and
// suspend characters keep the meaning they had, so that Ctrl+C is the interrupt event outside a
// wait, as on the console.
termios between_mode_from(const termios& given) {
  termios raw = given;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  // Bytes as typed: Ctrl+S and Ctrl+Q are keys, not flow control; Enter is 13 and Ctrl+J 10, with
  // no carriage return or line feed changed or dropped; the eighth bit stays, for UTF-8 and Alt.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  // The terminal is ready to read once one byte is there, with no timer between bytes: the key
  // decoder keeps its own deadline for a lone ESC.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Nor can a stop character stop the output any more. The system looks ahead for flow control
  // in what has come but is not yet taken, without waiting for a switch, and a look that began
  // while the given mode had it may go on after the switch: there the stop character is the
  // start character, which only starts the output. A stop that came before the switch the system
  // ends itself as flow control goes off; and with it off, nothing typed would end a later one.
  raw.c_cc[VSTOP] = raw.c_cc[VSTART];
  // The output flags stay as they are: what is written looks the same as before the run.
  return raw;
}

// A wait's mode, from the given mode: the signal characters stay on, so that the quit character
// still breaks, as the break key does; the interrupt character is off, and every suspend- and
// status-like one the system has: Ctrl+C reads as 3 and Ctrl+Z as 26, as in the console's input
// mode 0.
termios wait_mode_from(const termios& given) {
  termios raw = between_mode_from(given);
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  for (const int c : kSuspendAndStatusCharacters) raw.c_cc[c] = _POSIX_VDISABLE;
  return raw;
}

termios runtime_mode(Held held, const termios& given) {
  return held == Held::wait ? wait_mode_from(given) : between_mode_from(given);
}

// Whether `now` is `mode` in all that the runtime's modes change.
bool same_input_mode(const termios& now, const termios& mode) {
  return now.c_iflag == mode.c_iflag && now.c_lflag == mode.c_lflag &&
         std::memcmp(now.c_cc, mode.c_cc, sizeof now.c_cc) == 0;
}

// Sets `mode` at once, without waiting for output to drain. Async-signal-safe.
void set_mode(int fd, const termios& mode) {
  while (set_terminal_mode(fd, mode) != 0 && errno == EINTR) {
  }
}

// Sets the given mode back on `fd` where the terminal holds one of the runtime's: as the runtime
// left it, in the foreground, or, in the background, where whoever has the terminal now has not
// set a mode of its own. Never another's. Async-signal-safe.
void give_back(int fd, const termios& given) {
  termios now{};
  if (fd < 0 || tcgetattr(fd, &now) != 0) return;
  if (same_input_mode(now, wait_mode_from(given)) ||
      same_input_mode(now, between_mode_from(given))) {
    set_mode(fd, given);
  }
}

}  // namespace

bool ControllingTerminal::carry_out(const TerminalStep& to) {
  const int fd = fd_.load();
  if (to.actions.save && (fd < 0 || tcgetattr(fd, &given_) != 0)) return false;
  if (to.actions.give_back) give_back(fd, given_);
  held_now_.store(to.next.held);
  if (to.actions.set != Held::given) {
    if (to.actions.set == Held::wait) test_seam::reach(test_seam::Point::wait_switches);
    set_mode(fd, runtime_mode(to.actions.set, given_));
  }
  return true;
}

void ControllingTerminal::apply(TerminalEvent event) {
  const TerminalStep to = step(state_, event);
  // A mode that cannot be read is no mode to switch from: the step is not taken.
  if (!carry_out(to)) return;
  state_ = to.next;
  foreground_.store(state_.foreground);
}

int ControllingTerminal::look(TerminalEvent in_front, TerminalEvent behind) {
  const int fd = fd_.load();
  const pid_t group = fd >= 0 ? tcgetpgrp(fd) : -1;
  apply(group == own_process_group() ? in_front : behind);
  return group;
}

void ControllingTerminal::opened(int fd, int at_once, bool in_front) {
  fd_.store(fd);
  at_once_.store(at_once);
  state_.foreground = in_front;
  foreground_.store(in_front);
}

void ControllingTerminal::give_back_in_fault() const {
  if (held_now_.load() != Held::given) give_back(fd_.load(), given_);
}

namespace {

// Made before the program runs, with no code: every thread finds it made, and nothing destroys it
// while a thread may still use it.
constinit ControllingTerminal the_terminal;

}  // namespace

ControllingTerminal& controlling_terminal() {
  return the_terminal;
}

int own_process_group() {
  static const pid_t group = getpgrp();
  return group;
}

bool in_foreground(int fd) {
  return tcgetpgrp(fd) == own_process_group();
}

bool refused_in_background(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group >= 0 && group != own_process_group();
}

}  // namespace rt::posix
