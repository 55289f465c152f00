// The controlling terminal, /dev/tty, read directly and never through standard input.
#pragma once

#include <cstddef>

namespace rt::posix {

// Opens /dev/tty. False when the process has no controlling terminal.
bool terminal_open();

// Saves the terminal's mode and switches it for a key wait: no line editing, no echo, no flow
// control, no input translation; the interrupt and suspend characters read as ordinary bytes while
// the quit character still breaks.
void terminal_enter_wait_mode();

// Sets back the mode saved by terminal_enter_wait_mode.
void terminal_leave_wait_mode();

// Reads what the terminal has: blocks for at least one byte, or at most `timeout_ms` when that is
// not negative. Yields the number of bytes read, 0 when the time passed, -1 when the terminal
// cannot be read (it has hung up, or the system refuses a read in the background). A signal, a
// stop and a continue do not end it.
long terminal_read(unsigned char* buffer, std::size_t size, int timeout_ms);

// Whether a read or a write of the terminal `fd` that yielded `got` bytes, with `error` when it
// failed, found the terminal gone: not merely refused to a process in the background.
bool terminal_gone(int fd, long got, int error);

// The handler of the stop signals (SIGTSTP, SIGTTIN, SIGTTOU): sets back the mode of a wait that
// has the terminal switched, so that the shell finds the terminal as it left it, stops the process
// by the signal's default action, and once continued switches the wait's mode on again.
void terminal_on_stop(int sig);

// The handler of SIGCONT: switches the wait's mode on again, since whoever had the terminal while
// the process was stopped (by SIGSTOP, which cannot be caught) may have changed it.
void terminal_on_continue(int sig);

// For the ends of the process, which may come while a wait on another thread holds the terminal,
// or in a signal's handler: from now on no wait switches the mode any more; a switch under way on
// another thread, and a stop's or a continue's handler, is let finish, then the saved mode is set
// back if a wait has the terminal switched. Takes no lock and uses only async-signal-safe calls.
void terminal_restore();

// At the ordinary exit: sets back the saved mode as terminal_restore does and closes the terminal.
void terminal_close();

}  // namespace rt::posix
