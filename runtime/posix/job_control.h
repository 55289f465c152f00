// Job control: the stops and continues of the process, and a read or write in the background,
// which the system would stop but cannot, since every thread blocks SIGTTIN and SIGTTOU so that
// the signal thread takes them (process_signals.h). Each is a step of the terminal's state
// (terminal_state.h) under the terminal's lock, a stop for the whole stop.
//
//   a stop      the signal thread, for a stop signal left pending, gives the terminal back, lets
//               the system stop the process by that signal (a continue that comes at any moment
//               after the stop signal discards it, and the process goes on), and once continued
//               looks again whether the group has the terminal: there it switches the runtime's
//               mode in again, the wait's if a wait is under way, else the one between waits;
//   a continue  the same look and switch, since whoever had the terminal while the process was
//               stopped (by SIGSTOP, which cannot be caught, too) may have changed it; found in
//               the background with the runtime's mode still there, it gives the terminal back;
//   the background
//               a read, or a write with TOSTOP, sends the stop signal the system would send
//               (SIGTTIN, SIGTTOU) to the process group and waits for the signal thread to make
//               the stop, then tries again: the stop comes out as terminal_state.h's StopOutcome.
#pragma once

namespace rt::posix {

// On the signal thread, for a stop signal still pending for the process or for the thread.
void terminal_stop(int sig);

// On the signal thread, for SIGCONT.
void terminal_continued();

// Before a read of the controlling terminal that the process last saw in the background: returns
// once the process's group has the terminal. Until then it stops the process as a read in the
// background would, or, where it may not (`may_stop` false: SIGTTIN ignored at start), waits
// without touching the terminal, looking again now and then. False where the system stops no one
// for the read.
bool wait_for_foreground(bool may_stop);

// Before a write to `fd`: where it is the controlling terminal with TOSTOP set and the process is
// in the background, stops the process by SIGTTOU, as the system stops such a writer that has not
// blocked the signal, whichever thread writes. False when the process was not stopped (a process
// group that the system stops for no one): the write fails.
bool terminal_write_may_go_on(int fd);

}  // namespace rt::posix
