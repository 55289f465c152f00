// The ways the process ends on POSIX; each gives the terminal back first.
//
// The process ends one way only. Each end first claims the process's end; the first claim wins, and
// an end that comes second gives way: it waits for the winner to end the process, or, on the signal
// thread, which goes on taking signals, it returns. So once the ordinary exit has begun, a signal
// that would have killed the process lets it end as the ordinary exit (all its output written,
// status 0), and no two ends give the terminal back over one another.
#pragma once

namespace rt::posix {

// The platform's own handling of a console event that nobody handled, and of every other signal
// the runtime catches that would end the process by default: the process dies by `sig`, as a
// shell expects of it, with the terminal given back and, for SIGQUIT, no core dump.
[[noreturn]] void end_by_signal(int sig);

// The same on the signal thread: returns when another end has begun.
void end_by_signal_unless_ending(int sig);

// The handler of a fault: gives the terminal back and takes the default action of `sig`, a core
// included. A fault signal sent from outside (`sent`) once another end has begun changes nothing,
// as every other signal does; a fault of the program's own always ends it. Async-signal-safe.
void end_by_fault_in_handler(int sig, bool sent);

// Ends at once with `status`: no exit-time handler runs and nothing is flushed.
[[noreturn]] void end_now(int status);

// Reports `report` on standard error and ends as an invalid parameter.
[[noreturn]] void end_invalid_parameter(const char* report);

// The ordinary exit begins: from now on it is the process's end. Returns when it may go on; when
// another end has begun already, waits for that to end the process.
void begin_ordinary_exit();

// Whether an end has begun: from then on nothing waits for an event to end the process.
bool end_has_begun();

// The signal that an end by a signal is ending the process by, or 0. The signal thread, taking it,
// dies by it: an end by a signal on another thread hands its death to the signal thread.
int signal_ending_the_process();

}  // namespace rt::posix
