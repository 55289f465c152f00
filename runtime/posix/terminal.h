// The controlling terminal, /dev/tty, read directly and never through standard input.
#pragma once

#include <cstddef>

namespace rt::posix {

enum class TerminalOpening {
  opened,
  none,     // the process has no controlling terminal
  hung_up,  // it had one, and that has hung up: the window has closed
};

// Opens /dev/tty.
TerminalOpening terminal_open();

// Switches the terminal to a key wait's mode: no line editing, no echo, no flow control, no input
// translation; the interrupt and suspend characters read as ordinary bytes while the quit
// character still breaks. The first switch reads the mode the job was given. Not once an end of
// the process has begun.
void terminal_enter_wait_mode();

// Switches the terminal to the mode between waits, the wait's but for the interrupt, quit and
// suspend characters, which mean what they meant before: what arrives until the next wait stays
// queued as it came, unechoed. The given mode comes back only at a stop, in the background and at
// the end.
void terminal_leave_wait_mode();

// What terminal_read yields besides a number of bytes.
inline constexpr long kReadTimedOut = 0;
inline constexpr long kReadFailed = -1;  // the system refuses the read
inline constexpr long kReadHungUp = -2;  // the terminal has gone

// Reads what the terminal has: blocks for at least one byte, or at most `timeout_ms` when that is
// not negative. Yields the number of bytes read, or one of the values above. A stop and a
// continue do not end it; a read in the background stops the process as the system's own
// handling of it would (SIGTTIN, job_control.h), unless `may_stop` is false (SIGTTIN ignored at
// start), when it waits without touching the terminal; in the foreground, however it came there,
// the wait's mode is switched in first. kReadFailed where the system stops no one for the read (a
// process group with no parent outside it in its session), as it fails such a read itself.
long terminal_read(unsigned char* buffer, std::size_t size, int timeout_ms, bool may_stop);

// Whether a read or a write of the terminal `fd` that yielded `got` bytes, with `error` when it
// failed, found the terminal gone: not merely refused to a process in the background.
bool terminal_gone(int fd, long got, int error);

// Whether the controlling terminal, the one the waits read, has gone (hung up), or the process has
// none any more: what a failed write to another device asks, since only this terminal is the
// console's window.
bool controlling_terminal_gone();

// For the ends of the process, on a thread: from now on no wait switches the mode any more, and the
// given mode is given back where the terminal holds one of the runtime's. Waits for a switch under
// way.
void terminal_end();

// The same in the handler of a fault, which may have interrupted anything, a switch included:
// takes no lock and uses only async-signal-safe calls.
void terminal_end_in_fault();

// At the ordinary exit: ends as terminal_end does, and from then on the terminal is no longer the
// runtime's.
void terminal_close();

}  // namespace rt::posix
