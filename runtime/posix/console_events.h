// What the terminal asks of the console events on POSIX.
#pragma once

namespace rt::posix {

// A terminal that hangs up is a window that closes. When the hang-up reaches the console callback
// as its close event, a wait that finds the terminal gone first gives that event the chance to end
// the process, so that the run does not go on to an ordinary exit that the closing would have
// prevented. Returns once a close event has been handled, or after a grace of 2 s when none comes
// (a job whose shell passes on no SIGHUP, or a close event whose handler itself waits for the
// console); never when the close event ends the process. With the hang-up ignored, as under
// nohup, it returns at once. Waits only the first time it is called.
void await_close_event();

}  // namespace rt::posix
