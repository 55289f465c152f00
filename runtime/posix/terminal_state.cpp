#include "terminal_state.h"

namespace rt::posix {

namespace {

// The mode of the runtime's that the terminal should hold now.
Held wanted(const TerminalState& s) {
  return s.waiting ? Held::wait : Held::between;
}

// Gives the terminal back where it holds a mode of the runtime's.
void give_back(TerminalStep& to) {
  if (to.next.held == Held::given) return;
  to.actions.give_back = true;
  to.next.held = Held::given;
}

// Switches the terminal to the mode the runtime wants, in the foreground and before any end:
// `again` even where it holds that mode already, since whoever had the terminal meanwhile may
// have changed it. The first switch, of a wait, reads the given mode first.
void switch_in(TerminalStep& to, bool again) {
  TerminalState& s = to.next;
  if (!s.foreground || s.ending) return;
  if (!s.saved) {
    if (!s.waiting) return;
    to.actions.save = true;
    s.saved = true;
  } else if (s.held == wanted(s) && !again) {
    return;
  }
  s.held = wanted(s);
  to.actions.set = s.held;
}

}  // namespace

TerminalStep step(const TerminalState& state, TerminalEvent event) {
  TerminalStep to{state, {}};
  TerminalState& s = to.next;
  switch (event) {
    case TerminalEvent::wait_begins:
      s.waiting = true;
      switch_in(to, false);
      break;
    case TerminalEvent::wait_ends:
      s.waiting = false;
      // Only from the wait's own mode: a terminal given back stays so until the next wait.
      if (s.held == Held::wait) switch_in(to, false);
      break;
    case TerminalEvent::seen_in_front:
      s.foreground = true;
      switch_in(to, false);
      break;
    case TerminalEvent::seen_behind:
    case TerminalEvent::continued_behind:
    case TerminalEvent::read_refused:
      // Another group has the terminal (the process was stopped by SIGSTOP, which it could not
      // see, and continued there): the runtime's mode goes back where it is still there.
      s.foreground = false;
      give_back(to);
      break;
    case TerminalEvent::stop:
      give_back(to);
      break;
    case TerminalEvent::continued_in_front:
      s.foreground = true;
      switch_in(to, true);
      break;
    case TerminalEvent::end:
      s.ending = true;
      give_back(to);
      break;
  }
  return to;
}

StopPlan plan_stop(bool asked, bool in_front, bool ending, bool may_defer, bool events_unsettled) {
  // A stop that a read or write in the background asked for is not made once the process is in
  // the foreground (a shell's fg that sends no continue came between), as the system stops only a
  // reader or writer that is in the background as it reads or writes. Nor while an event that
  // came before it is on its way, or once the process has begun to end: the system acts on the
  // signals that came before a read before the read stops the process, and a SIGTERM or SIGHUP
  // that comes with a continue (timeout's, a shell's at its exit) ends a reader in the
  // background, rather than leaving it stopped with the event's end half done and no continue to
  // come. Any other stop signal is made.
  if (!asked) return StopPlan::make;
  if (in_front) return StopPlan::go_on;
  if (ending) return StopPlan::refuse;
  if (may_defer && events_unsettled) return StopPlan::defer;
  return StopPlan::make;
}

StopOutcome outcome_of(StopPlan plan, bool stop_or_continue_pending) {
  switch (plan) {
    case StopPlan::go_on:
      return StopOutcome::stopped;
    case StopPlan::defer:
      return StopOutcome::deferred;
    case StopPlan::refuse:
      return StopOutcome::not_stopped;
    case StopPlan::make:
      break;
  }
  // Stopped and continued, the continue still pending for the signal thread; or a continue
  // discarded the stop signal first; or a stop signal that came after the continue discarded it
  // in its turn, and stops the process next. Where none is pending, the system stopped no one:
  // a process group with no parent outside it in its session.
  return stop_or_continue_pending ? StopOutcome::stopped : StopOutcome::not_stopped;
}

}  // namespace rt::posix
