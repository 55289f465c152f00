// The terminal as the runtime holds it, in one state, and what each event makes of it: which mode
// it holds, whether the process's group has it, whether a wait is under way, whether the process
// has begun to end, and how a stop comes out. Pure: no system call. terminal.cpp and
// job_control.cpp carry out the actions a step yields, under the terminal's lock.
//
// The invariants, which tests/unit/terminal_state_test.cpp checks over every order of the events:
//   1. whenever the process is stopped (but by SIGSTOP, which nobody can catch, until its
//      continue), in the background or ending, the terminal holds none of the runtime's modes:
//      the mode the job was given in the foreground, or whatever its new owner set;
//   2. nothing switches the terminal to a mode of the runtime's once an end has begun;
//   3. a wait ends only by its key, by a hang-up or where there is no console: a stop, a continue
//      or a move between foreground and background never ends it;
//   4. the runtime never sets a mode of its own while another group has the terminal; there it
//      only gives back the mode it found, where the terminal still holds one of the runtime's;
//   5. no step loops without waiting: a read refused in the background stops the process, waits
//      for a while before it looks again, or fails where the system stops no one.
#pragma once

#include <cstdint>

namespace rt::posix {

// What the terminal holds, as the runtime last left it.
enum class Held : std::uint8_t {
  given,    // the mode the job was given, or another group's: never one of the runtime's
  between,  // the runtime's mode between waits
  wait,     // a wait's mode
};

struct TerminalState {
  bool saved = false;       // the given mode has been read, by the first switch in the foreground
  Held held = Held::given;  // what the terminal holds
  bool foreground = false;  // the process's group had the terminal at the last look
  bool waiting = false;     // a key wait is under way
  bool ending = false;      // an end has given the terminal back: nothing switches any more
};

enum class TerminalEvent : std::uint8_t {
  wait_begins,    // a key wait begins
  wait_ends,      // it has its key, or has failed
  seen_in_front,  // a look at the terminal finds the process's group in the foreground
  seen_behind,    // a look finds another group there
  stop,           // a stop signal is about to stop the process
  // The process goes on after a stop, the runtime's or SIGSTOP's, and a look finds its group in
  // the foreground, or another there.
  continued_in_front,
  continued_behind,
  read_refused,  // the system refused a read: the process is in the background
  end,           // the process ends, or the terminal is no longer the runtime's
};

struct TerminalActions {
  bool save = false;       // first, read the terminal's mode as the given one
  Held set = Held::given;  // then set this mode of the runtime's; `given`: none
  bool give_back = false;  // set the given mode back where the terminal still holds the runtime's
};

struct TerminalStep {
  TerminalState next;
  TerminalActions actions;
};

// The state after `event` and the actions that take the terminal there.
TerminalStep step(const TerminalState& state, TerminalEvent event);

// A stop signal that comes while a read or write in the background waits for its stop: what is
// done with it. Decided under the terminal's lock, on the signal thread, before the system stops
// anything.
enum class StopPlan : std::uint8_t {
  make,    // the system stops the process
  go_on,   // not made: the job is in the foreground now, the read or write goes on there
  defer,   // not made yet: an event that came before it is on its way
  refuse,  // not made: the process is ending, the read or write fails
};

// `asked`: the signal is the one a read or write in the background sent; `in_front`: the group has
// the terminal now; `may_defer`: the signal thread may wait for events on their way (not when it
// reads or writes itself, since it hands them out).
StopPlan plan_stop(bool asked, bool in_front, bool ending, bool may_defer, bool events_unsettled);

// How a stop that a read or write in the background waits for came out.
enum class StopOutcome : std::uint8_t {
  stopped,      // made and continued, or overtaken by a continue: the read or write is tried again
  not_stopped,  // a process group that the system stops for no one, or a process that is ending
  deferred,     // an event that came before it is on its way: asked for again once it settled
};

StopOutcome outcome_of(StopPlan plan, bool stop_or_continue_pending);

}  // namespace rt::posix
