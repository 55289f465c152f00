// The terminal's state and its transitions (runtime/posix/terminal_state.h), without a terminal:
// a table of single steps, the stop's plan and outcome, and a checker that runs the runtime's
// steps in a model of the world around it (the terminal's mode, the shell that takes the terminal
// and gives it back, the system's stops and continues) over every sequence of up to kDepth
// events, and asserts the invariants stated at the top of terminal_state.h after every event.
#include "terminal_state.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

namespace rt::posix {
namespace {

// --- single steps ------------------------------------------------------------------------------

struct StepCase {
  const char* name;
  TerminalState before;
  TerminalEvent event;
  TerminalState after;
  TerminalActions actions;
};

constexpr TerminalState kFresh{.foreground = true};
constexpr TerminalState kBetween{.saved = true, .held = Held::between, .foreground = true};
constexpr TerminalState kWaiting{
    .saved = true, .held = Held::wait, .foreground = true, .waiting = true};

bool operator==(const TerminalState& a, const TerminalState& b) {
  return a.saved == b.saved && a.held == b.held && a.foreground == b.foreground &&
         a.waiting == b.waiting && a.ending == b.ending;
}

bool operator==(const TerminalActions& a, const TerminalActions& b) {
  return a.save == b.save && a.set == b.set && a.give_back == b.give_back;
}

const StepCase kSteps[] = {
    {"FirstWaitReadsTheGivenModeAndSwitches",
     kFresh,
     TerminalEvent::wait_begins,
     kWaiting,
     {.save = true, .set = Held::wait}},
    {"LaterWaitSwitchesWithoutReading",
     kBetween,
     TerminalEvent::wait_begins,
     kWaiting,
     {.set = Held::wait}},
    {"WaitEndsInTheModeBetweenWaits",
     kWaiting,
     TerminalEvent::wait_ends,
     kBetween,
     {.set = Held::between}},
    {"WaitInTheBackgroundSwitchesNothing", {}, TerminalEvent::wait_begins, {.waiting = true}, {}},
    {"TheForegroundFoundDuringAWaitSwitchesIt",
     {.waiting = true},
     TerminalEvent::seen_in_front,
     {.saved = true, .held = Held::wait, .foreground = true, .waiting = true},
     {.save = true, .set = Held::wait}},
    {"StopGivesTheTerminalBack",
     kWaiting,
     TerminalEvent::stop,
     {.saved = true, .foreground = true, .waiting = true},
     {.give_back = true}},
    {"ContinueInFrontSwitchesAgain",
     {.saved = true, .held = Held::wait, .foreground = true, .waiting = true},
     TerminalEvent::continued_in_front,
     kWaiting,
     {.set = Held::wait}},
    {"ContinueBehindAfterSigstopGivesBack",
     kWaiting,
     TerminalEvent::continued_behind,
     {.saved = true, .waiting = true},
     {.give_back = true}},
    {"RefusedReadGivesBack",
     kWaiting,
     TerminalEvent::read_refused,
     {.saved = true, .waiting = true},
     {.give_back = true}},
    {"EndGivesBack",
     kBetween,
     TerminalEvent::end,
     {.saved = true, .foreground = true, .ending = true},
     {.give_back = true}},
    {"NothingSwitchesAfterTheEnd",
     {.saved = true, .foreground = true, .ending = true},
     TerminalEvent::wait_begins,
     {.saved = true, .foreground = true, .waiting = true, .ending = true},
     {}},
    {"ContinueAfterTheEndSwitchesNothing",
     {.saved = true, .foreground = true, .ending = true},
     TerminalEvent::continued_in_front,
     {.saved = true, .foreground = true, .ending = true},
     {}},
};

void PrintTo(const StepCase& c, std::ostream* out) {
  *out << c.name;
}

class Step : public testing::TestWithParam<StepCase> {};

TEST_P(Step, GoesWhereTheTableSays) {
  const StepCase& c = GetParam();
  const TerminalStep to = step(c.before, c.event);
  EXPECT_TRUE(to.next == c.after);
  EXPECT_TRUE(to.actions == c.actions);
}

INSTANTIATE_TEST_SUITE_P(Table, Step, testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the stop's plan and outcome ---------------------------------------------------------------

TEST(StopPlan, AskedStopsAreMadeOnlyInTheBackgroundBeforeAnEnd) {
  EXPECT_EQ(plan_stop(false, true, true, true, true), StopPlan::make);  // anyone's stop is made
  EXPECT_EQ(plan_stop(true, true, false, true, false), StopPlan::go_on);
  EXPECT_EQ(plan_stop(true, false, true, true, false), StopPlan::refuse);
  EXPECT_EQ(plan_stop(true, false, false, true, true), StopPlan::defer);
  EXPECT_EQ(plan_stop(true, false, false, false, true), StopPlan::make);  // on the signal thread
  EXPECT_EQ(plan_stop(true, false, false, true, false), StopPlan::make);
}

// The system keeps the latest of a stop signal and SIGCONT: sending either discards the other.
struct PendingSignals {
  bool stop = false;  // a stop signal: the one asked for, or another
  bool cont = false;
  void send_stop() {
    stop = true;
    cont = false;
  }
  void send_continue() {
    cont = true;
    stop = false;
  }
};

// A read in the background asks for SIGTTIN; any sequence of stop signals and continues from
// outside (a burst of kill -TSTP and kill -CONT) may come before the signal thread lets the system
// stop the process. Whatever came, the process was not of a group that the system stops for no
// one, so the read must be tried again: a wait never ends without its key for a stop.
TEST(StopOutcomeOfABurst, IsAlwaysStoppedOutsideAnOrphanedGroup) {
  constexpr int kLongest = 12;
  for (int length = 0; length <= kLongest; ++length) {
    for (unsigned order = 0; order < (1U << length); ++order) {
      PendingSignals p;
      p.send_stop();  // the read's own SIGTTIN
      for (int i = 0; i < length; ++i) {
        if ((order >> i) & 1U) {
          p.send_continue();
        } else {
          p.send_stop();
        }
      }
      // The system stops the process if the stop signal asked for is still there, and the last
      // signal of a burst, a continue, goes on with it.
      if (p.stop) p.send_continue();
      EXPECT_EQ(outcome_of(StopPlan::make, p.stop || p.cont), StopOutcome::stopped)
          << "burst " << order << " of length " << length;
    }
  }
}

TEST(StopOutcomeOfABurst, NotStoppedOnlyWhereTheSystemStopsNoOne) {
  // The system discards a stop signal of an orphaned group as it delivers it: nothing is left.
  EXPECT_EQ(outcome_of(StopPlan::make, false), StopOutcome::not_stopped);
  EXPECT_EQ(outcome_of(StopPlan::refuse, true), StopOutcome::not_stopped);
  EXPECT_EQ(outcome_of(StopPlan::go_on, false), StopOutcome::stopped);
  EXPECT_EQ(outcome_of(StopPlan::defer, false), StopOutcome::deferred);
}

// --- the checker -------------------------------------------------------------------------------

// What the terminal holds in the model: the mode the job was given, the shell's own (its line
// editor's, say), or one of the runtime's.
enum class Content : std::uint8_t { given, shells, between, wait };

bool runtimes(Content c) {
  return c == Content::between || c == Content::wait;
}

// The events of the world: the program's waits and keys, the shell's job control, signals from
// outside, the ends.
enum class World : std::uint8_t {
  wait_begins,     // the program begins a key wait
  key,             // a key comes to the wait, which reads in the foreground
  stop_signal,     // kill -TSTP (or Ctrl+Z between waits): the runtime's stop, then the shell's
  sigstop,         // kill -STOP: the system stops the process unseen; the shell takes the terminal
  cont,            // kill -CONT from outside: the terminal stays where it is
  fg,              // the shell gives the job the terminal and continues it, setting no mode
  fg_restoring,    // the same, setting the mode the job had when it stopped first
  shell_mode,      // the shell, which has the terminal, sets a mode of its own
  read_behind,     // a wait reads in the background: the system refuses, the runtime stops
  steal_terminal,  // during a wait, another group takes the terminal without a stop
  end,             // an end of the process
  fault,           // a fault: the handler's giving back, without the lock
  count,
};

constexpr const char* kWorldNames[] = {
    "wait_begins",  "key",        "stop_signal", "sigstop",        "cont", "fg",
    "fg_restoring", "shell_mode", "read_behind", "steal_terminal", "end",  "fault",
};
static_assert(std::size(kWorldNames) == static_cast<std::size_t>(World::count));

struct Model {
  TerminalState rt;
  Content terminal = Content::given;
  Content saved_from = Content::given;  // what the runtime read as the given mode
  Content at_stop = Content::given;     // what the terminal held as the job stopped, for the shell
  bool job_in_front = true;
  bool stopped = false;
  bool by_sigstop = false;
  bool ended = false;
  std::string fault;  // the first invariant broken, or empty
};

// Carries out a step's actions on the model, as ControllingTerminal::carry_out does on the
// terminal, and checks invariants 2 and 4 at each setting of a mode.
void apply(Model& m, TerminalEvent event) {
  const TerminalStep to = step(m.rt, event);
  if (to.actions.save) m.saved_from = m.terminal;
  if (to.actions.give_back && runtimes(m.terminal)) m.terminal = m.saved_from;
  if (to.actions.set != Held::given) {
    if (m.rt.ending && m.fault.empty()) m.fault = "a mode of the runtime's set after the end";
    if (!m.job_in_front && m.fault.empty()) {
      m.fault = "a mode of the runtime's set while another group has the terminal";
    }
    m.terminal = to.actions.set == Held::wait ? Content::wait : Content::between;
  }
  m.rt = to.next;
}

void look(Model& m, TerminalEvent in_front, TerminalEvent behind) {
  apply(m, m.job_in_front ? in_front : behind);
}

void continued(Model& m) {
  m.stopped = m.by_sigstop = false;
  look(m, TerminalEvent::continued_in_front, TerminalEvent::continued_behind);
}

// The runtime's stop, the system's, then the shell's taking of the terminal.
void stopped(Model& m) {
  apply(m, TerminalEvent::stop);
  m.stopped = true;
  m.at_stop = m.terminal;
  m.job_in_front = false;
}

// A read in the background, as terminal_read and wait_for_foreground make it: a refusal the
// process did not see coming, a look, and the stop the system would make (invariant 5: it waits).
void read_behind(Model& m) {
  if (m.rt.foreground) apply(m, TerminalEvent::read_refused);
  look(m, TerminalEvent::seen_in_front, TerminalEvent::seen_behind);
  if (m.rt.foreground) {
    if (m.fault.empty()) m.fault = "a read in the background goes on as if in front: a busy loop";
    return;
  }
  if (plan_stop(true, false, m.rt.ending, true, false) != StopPlan::make) {
    if (m.fault.empty()) m.fault = "a read in the background neither stops nor fails";
    return;
  }
  stopped(m);
}

// Whether `event` can happen in `m`; and then what it does.
bool happen(Model& m, World event) {
  if (m.ended) return false;
  const bool running = !m.stopped;
  switch (event) {
    case World::wait_begins:
      if (m.rt.waiting || !running) return false;
      apply(m, TerminalEvent::wait_begins);
      if (!m.rt.foreground) look(m, TerminalEvent::seen_in_front, TerminalEvent::seen_behind);
      return true;
    case World::key:
      if (!m.rt.waiting || !running || !m.job_in_front) return false;
      if (!m.rt.foreground) look(m, TerminalEvent::seen_in_front, TerminalEvent::seen_behind);
      if (m.terminal != Content::wait && m.fault.empty()) {
        m.fault = "a key read outside the wait's mode";
      }
      apply(m, TerminalEvent::wait_ends);
      return true;
    case World::stop_signal:
      if (!running) return false;
      stopped(m);
      return true;
    case World::sigstop:
      if (!running) return false;
      m.stopped = m.by_sigstop = true;
      m.at_stop = m.terminal;
      m.job_in_front = false;
      return true;
    case World::cont:
      if (running) return false;
      continued(m);
      return true;
    case World::fg:
    case World::fg_restoring:
      if (m.job_in_front) return false;
      if (event == World::fg_restoring) m.terminal = m.at_stop;
      m.job_in_front = true;
      continued(m);
      return true;
    case World::shell_mode:
      if (m.job_in_front) return false;
      m.terminal = Content::shells;
      return true;
    case World::read_behind:
      if (!m.rt.waiting || !running || m.job_in_front) return false;
      read_behind(m);
      return true;
    case World::steal_terminal:
      // The system tells nobody: the wait's read, refused, is where the runtime learns of it.
      if (!m.rt.waiting || !running || !m.job_in_front) return false;
      m.job_in_front = false;
      read_behind(m);
      return true;
    case World::end:
      apply(m, TerminalEvent::end);
      m.ended = true;
      return true;
    case World::fault:
      // ControllingTerminal::give_back_in_fault: the state as it stands, no step.
      if (m.rt.held != Held::given && runtimes(m.terminal)) m.terminal = m.saved_from;
      m.ended = true;
      return true;
    case World::count:
      break;
  }
  return false;
}

// Invariant 1, after every event: stopped (but by SIGSTOP), in the background or ended, the
// terminal holds none of the runtime's modes.
void check_holds(Model& m) {
  if (!m.fault.empty() || m.by_sigstop) return;
  if ((m.ended || m.stopped || !m.job_in_front) && runtimes(m.terminal)) {
    m.fault = "a mode of the runtime's left on the terminal while stopped, behind or ended";
  }
}

constexpr int kDepth = 12;

struct Search {
  std::array<World, kDepth> path{};
  std::uint64_t sequences = 0;
  std::string first_fault;

  // Every sequence of up to `longest` events from `m`, the shortest first: the first fault found
  // is one of the shortest sequences that break an invariant.
  void all_from(const Model& m) {
    for (int longest = 1; longest <= kDepth && first_fault.empty(); ++longest) from(m, 0, longest);
  }

  void from(const Model& m, int depth, int longest) {
    ++sequences;
    if (depth == longest || !first_fault.empty()) return;
    for (int e = 0; e < static_cast<int>(World::count); ++e) {
      Model next = m;
      if (!happen(next, static_cast<World>(e))) continue;
      check_holds(next);
      path[static_cast<std::size_t>(depth)] = static_cast<World>(e);
      if (!next.fault.empty()) {
        first_fault = next.fault + " after";
        for (int i = 0; i <= depth; ++i) {
          first_fault += std::string(" ") + kWorldNames[static_cast<int>(path[i])];
        }
        return;
      }
      from(next, depth + 1, longest);
    }
  }
};

TEST(TerminalChecker, EveryInvariantHoldsInEveryOrderOfEvents) {
  for (const bool in_front : {true, false}) {
    Model start;
    start.job_in_front = in_front;
    start.rt.foreground = in_front;
    Search search;
    search.all_from(start);
    EXPECT_EQ(search.first_fault, "") << (in_front ? "started in front" : "started behind");
    RecordProperty(in_front ? "sequences_from_front" : "sequences_from_behind",
                   std::to_string(search.sequences));
  }
}

}  // namespace
}  // namespace rt::posix
