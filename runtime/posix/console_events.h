// What the readers and writers of the terminal ask of the console events on POSIX, once the
// terminal has told them that it hung up.
#pragma once

namespace rt::posix {

// A terminal that hangs up is a window that closes, and closing the window always ends the run
// (unless the hang-up is ignored, as under nohup). A wait that finds the terminal gone first gives
// the close event, SIGHUP, 2 s to come and be handled, so that the run does not go on to an
// ordinary exit that the closing would have prevented. When none comes in that time (a job whose
// shell passes on no SIGHUP), the hang-up itself is the close event: it goes to the callback on a
// thread of its own, as a SIGHUP would, and the run goes on until the callback has answered it (an
// ordinary exit that comes first waits for that answer), or the process ends by SIGHUP as the
// platform's own handling of it when no callback is installed. Returns once a close event has been
// handled, or has gone to the callback, and at once when the hang-up is ignored, or when an end of
// the process has begun.
// Waits only the first time it is called, so that a handler of the close event that itself waits
// for the console does not wait for itself.
void await_close_event();

}  // namespace rt::posix
