// Thousands of signals from outside while a wait waits, of the kinds that change nothing of a run
// (a continue, a change of the window's size, signals whose default is to ignore them, those the
// program ignores), and stops each followed by a continue: the wait goes on, the terminal has the
// wait's mode once the storm is over, nothing of the program keeps running afterwards, and the run
// ends as it does without the storm, the terminal as it was before.
#include <gtest/gtest.h>
#include <sched.h>

#include <csignal>
#include <string>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "posix/system_features.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

// `rounds` times, the signals of `round` one after the other, as fast as they can be sent; after
// each round the test gives up the processor, so that the program takes some of them in the midst
// of the storm rather than all that is left of it at its end.
Step Storm(std::vector<int> round, int rounds) {
  return test_tables::action<ProgramRun>("Storm", [round, rounds](ProgramRun& run) {
    for (int i = 0; i < rounds; ++i) {
      for (const int sig : round) run.signal(sig);
      sched_yield();
    }
  });
}

enum class Where { mains_first_wait, handlers_wait };

struct StormCase {
  const char* name;
  std::vector<int> round;
  int rounds;
  Where where;
  bool foreground_job = false;  // run as a shell runs it, where SIGTSTP stops

  friend void PrintTo(const StormCase& c, std::ostream* out) { *out << c.name; }
};

const StormCase kStormCases[] = {
    {"Continues", {SIGCONT}, 5000, Where::mains_first_wait},
    {"WindowChanges", {SIGWINCH}, 5000, Where::mains_first_wait},
    // Ignored by default, or by the program (a write that a pipe or a file size limit refuses
    // fails instead).
    {"IgnoredSignals", {SIGCHLD, SIGURG, SIGPIPE, SIGXFSZ}, 2000, Where::mains_first_wait},
    // While the handler of an event waits on its own thread, main queued behind it.
    {"AllAtTheHandlersWait",
     {SIGCONT, SIGWINCH, SIGCHLD, SIGURG, SIGPIPE},
     2000,
     Where::handlers_wait},
};

class SignalStorm : public ::testing::TestWithParam<StormCase> {};

// The storm at its wait, and the rest of the run.
void plays_out(const StormCase& storm) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.foreground_job = storm.foreground_job});
  const bool at_handler = storm.where == Where::handlers_wait;
  ASSERT_TRUE(play(run, at_handler ? handler_waits_with_main_queued()
                                   : std::vector<Step>{Show(kHandlerMessage), WaitQuietly()}));
  // Blocked in a wait, quietly, once the storm is over, with the wait's mode: nothing busy, no
  // stop left over.
  ASSERT_TRUE(play(run, {Storm(storm.round, storm.rounds), WaitQuietly(), ModeOfWait()}));
  if (at_handler) {
    EXPECT_TRUE(runs_as_scripted(run, {Type("a"), WaitQuietly(), Type("a")}, exited(3)));
  } else {
    auto rest = ordinary_steps("a");
    rest.erase(rest.begin(), rest.begin() + 2);  // main's first wait is under way
    EXPECT_TRUE(runs_as_scripted(run, rest, exited(0)));
  }
}

TEST_P(SignalStorm, TheWaitGoesOnAndTheRunEndsAsWithoutIt) {
  plays_out(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalStorm, ::testing::ValuesIn(kStormCases),
                         test_tables::CaseName());

// Stops each followed by a continue: each stop sets the terminal back and stops the process, each
// continue lets it go on, and the last one leaves it running, its wait switched in again.
//
// Where the signal thread watches its signals through a descriptor, a stop leaves the stop signal
// to the system, and no continue that comes after it is lost. The portable form takes the stop
// signal and raises it again, and a continue in the instant between is lost (docs/systems.md): a
// storm of thousands meets that instant now and then, so it is not played there.
const StormCase kStopStormCases[] = {
    {"StopsAndContinues", {SIGTSTP, SIGCONT}, 2000, Where::mains_first_wait, true},
    {"TerminalStopsAndContinues",
     {SIGTTIN, SIGCONT, SIGTTOU, SIGCONT},
     1000,
     Where::mains_first_wait,
     true},
    {"AllAtTheHandlersWait",
     {SIGCONT, SIGWINCH, SIGTSTP, SIGCHLD, SIGCONT, SIGURG, SIGPIPE},
     1500,
     Where::handlers_wait,
     true},
};

class StopStorm : public SignalStorm {};

TEST_P(StopStorm, TheWaitGoesOnAndTheRunEndsAsWithoutIt) {
  if (!RT_POSIX_SIGNALFD) {
    GTEST_SKIP() << "the portable form may lose a continue in the instant between taking a stop "
                    "signal and raising it again";
  }
  plays_out(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, StopStorm, ::testing::ValuesIn(kStopStormCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
