// What the terminal asks of the console events on POSIX.
#pragma once

namespace rt::posix {

// A terminal that hangs up is a window that closes, and closing the window always ends the run
// (unless the hang-up is ignored, as under nohup). A wait that finds the terminal gone first gives
// the close event, SIGHUP, 2 s to come and be handled, so that the run does not go on to an
// ordinary exit that the closing would have prevented. When none comes in that time (a job whose
// shell passes on no SIGHUP), the hang-up itself is the close event: the callback gets it, or the
// process ends by SIGHUP as the platform's own handling of it. Returns once a close event has been
// handled (its handler registered for SIGBREAK may go on), and at once when the hang-up is
// ignored, or when an end of the process has begun; never when the close event ends the process.
// Waits only the first time it is called, so that a handler of the close event that itself waits
// for the console does not wait for itself.
void await_close_event();

}  // namespace rt::posix
