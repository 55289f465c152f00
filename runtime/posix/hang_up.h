// A terminal that hangs up is a window that closes. When the console callback receives the hang-up
// as its close event, a wait that finds the terminal gone first gives that event the chance to end
// the process, so that the run does not go on to an ordinary exit that the closing would have
// prevented; with the hang-up ignored, as under nohup, the wait ends at once and the run goes on.
#pragma once

namespace rt::posix {

// How long a wait that met a hang-up waits for the close event, when none comes (a job whose
// shell passes on no SIGHUP) or when its handler itself waits for the console.
inline constexpr int kCloseEventGraceMs = 2000;

// By the console events: a hang-up reaches the callback as the close event.
void hang_up_reaches_callback();

// By the console events: the callback has handled a close event and the process goes on.
void close_event_handled();

// By a wait that finds the terminal hung up: returns once a close event has been handled, or after
// the grace; never when the close event ends the process. Waits only the first time it is called.
void await_close_event();

}  // namespace rt::posix
