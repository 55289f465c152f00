// Named points on the runtime's paths, at which the program's test build can hold a thread, so that
// an end-to-end test meets one order of a race on purpose instead of by scheduling. The program as
// shipped is built without INTERRUPT_DEMO_TEST_SEAMS: there each point is an empty inline function
// and costs nothing. The test build defines the points' function beside the program
// (tests/e2e/seams).
#pragma once

namespace rt::test_seam {

enum class Point {
  registration_begins,     // signal, before it takes the signal lock
  callback_calls_handler,  // the console callback has taken a handler and is about to call it
  wait_takes_turn,         // a key wait holds the console lock
  wait_reads,              // a key wait has switched the console's mode (if it still may) and reads
  wait_lets_console_go,    // a key wait has given the console lock up and is about to return
  quick_exit_begins,       // the quick exit has claimed the process's end, before the terminal
  quick_exit,              // the quick exit has set the terminal back and is about to end
  ordinary_exit_begins,    // main has returned: the ordinary exit is about to begin
  ordinary_exit,  // the ordinary exit has begun and is about to close the console and flush
  // Points of the POSIX backend only:
  wait_switches,    // a key wait holds the terminal's lock and is about to set its mode
  stop_begins,      // the signal thread has taken a stop signal, before the terminal's lock
  stop_sets_back,   // a stop has set the terminal back, holding its lock, before the process stops
  stop_is_made,     // a stop is about to be carried out, nothing but the system's own stop left
  stop_asked_for,   // a read or write in the background has sent the stop it waits for
  signals_pending,  // the signal thread has been woken by a signal, before it looks which
  continue_done,    // the signal thread has acted on SIGCONT
  event_caught,     // the signal thread has counted a console event, before its thread starts
  event_delivered,  // an event's thread has begun, before the console callback
  end_by_signal,    // an end by a signal has claimed the process's end, before the terminal
};

#if defined(INTERRUPT_DEMO_TEST_SEAMS)
void reach(Point point);
#else
inline void reach(Point) {}
#endif

}  // namespace rt::test_seam
