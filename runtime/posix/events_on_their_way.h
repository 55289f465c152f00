// The console events on their way: taken by the signal thread and handed to the callback, not yet
// settled by it. An event settles once the callback has taken its disposition and the event will
// not end the process; one that will end it never settles. Two ends wait for them: the ordinary
// exit, so that an event that came before it still ends the process as that event; and a stop that
// a read or write in the background asks for, so that an event that came before the read ends the
// process before the read can stop it, as the system acts on the signals that came before a read.
#pragma once

namespace rt::posix {

// On the signal thread, as it takes an event's signal.
void event_caught();

// On an event's thread: the callback has taken the disposition and the event will not end the
// process.
void event_settled();

// Whether an event caught has not settled yet.
bool events_unsettled();

// Until every event caught before this call has settled; for ever where one ends the process.
void await_events_caught_before();

}  // namespace rt::posix
