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
// character still breaks. The first wait saves the mode from before. Not once an end of the
// process has set the terminal back.
void terminal_enter_wait_mode();

// Switches the terminal to the mode between waits, the wait's but for the interrupt, quit and
// suspend characters, which mean what they meant before: what arrives until the next wait stays
// queued as it came, unechoed. The mode from before comes back only at a stop and at the end.
void terminal_leave_wait_mode();

// What terminal_read yields besides a number of bytes.
inline constexpr long kReadTimedOut = 0;
inline constexpr long kReadFailed = -1;  // the system refuses the read
inline constexpr long kReadHungUp = -2;  // the terminal has gone

// Reads what the terminal has: blocks for at least one byte, or at most `timeout_ms` when that is
// not negative. Yields the number of bytes read, or one of the values above. A stop and a
// continue do not end it; a read in the background stops the process as the system's own
// handling of it would (SIGTTIN), unless `may_stop` is false (SIGTTIN ignored at start), when it
// waits without touching the terminal; in the foreground, however it came there, the wait's mode
// is switched in first.
long terminal_read(unsigned char* buffer, std::size_t size, int timeout_ms, bool may_stop);

// Whether a read or a write of the terminal `fd` that yielded `got` bytes, with `error` when it
// failed, found the terminal gone: not merely refused to a process in the background.
bool terminal_gone(int fd, long got, int error);

// Before a write to `fd`: where it is the controlling terminal with TOSTOP set and the process is
// in the background, stops the process by SIGTTOU, as the system stops such a writer that has not
// blocked the signal (every thread here blocks it), whichever thread writes. False when the
// process was not stopped (a process group that the system stops for no one): the write fails.
bool terminal_write_may_go_on(int fd);

// Whether the controlling terminal, the one the waits read, has hung up, or the process has none
// any more: what a failed write to another device asks, since only this terminal is the console's
// window.
bool terminal_hung_up();

// On the signal thread, for a stop signal still pending for the process or for the thread: sets
// back the mode of a wait that has the terminal switched, so that the shell finds the terminal as
// it left it, stops the process by the signal's default action unless a continue has discarded the
// signal since, and once continued switches the wait's mode on again.
void terminal_stop(int sig);

// On the signal thread, for SIGCONT: switches the wait's mode on again, since whoever had the
// terminal while the process was stopped (by SIGSTOP, which cannot be caught) may have changed it.
void terminal_continued();

// For the ends of the process, on a thread: from now on no wait switches the mode any more, and the
// saved mode is set back if a wait has the terminal switched. Waits for a switch under way.
void terminal_restore();

// The same in the handler of a fault, which may have interrupted anything, a switch included:
// takes no lock and uses only async-signal-safe calls.
void terminal_restore_in_fault();

// At the ordinary exit: sets back the saved mode as terminal_restore does, and from then on the
// terminal is no longer the runtime's.
void terminal_close();

}  // namespace rt::posix
