// Thousands of signals from outside while a wait waits, of the kinds that change nothing of a run
// (a continue, a change of the window's size, signals whose default is to ignore them, those the
// program ignores), and stops each followed by a continue: the wait goes on, the terminal has the
// wait's mode once the storm is over, nothing of the program keeps running afterwards, and the run
// ends as it does without the storm, the terminal as it was before.
#include <gtest/gtest.h>
#include <sched.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "patience.h"
#include "posix/system_features.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"
#include "stop_bursts.h"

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

// Bursts of stops and continues at a job stopped at its first wait, a key wait that nothing has
// ended: each burst 2 to 12 signals, SIGTSTP or SIGCONT, 0 to 2 ms apart, SIGCONT last, with a
// SIGTSTP among them, and no key typed. Each continue lets the wait go on, in the background,
// where it stops the job again as a read there would; no wait ends without its key, so nothing is
// shown past the first message, and once in the foreground the run still takes its three keys.
// The shell reports the stops, as a shell with job control does: a stop in the foreground gives
// it the terminal, and the continue that follows finds the job in the background.
struct BurstCase {
  const char* name;
  bool in_the_foreground;  // each burst at a wait in the foreground, brought back there after it
  int bursts;

  friend void PrintTo(const BurstCase& c, std::ostream* out) { *out << c.name; }
};

// After a burst, the job stopped again at its wait in the background, or, where the continue
// overtook every stop, still waiting in the foreground; nothing shown meanwhile. The stand-in
// shell has then acted on every stop it was told of.
::testing::AssertionResult waits_at_its_first_wait(ProgramRun& run, int burst) {
  const bool settled = wait_for(
      [&] {
        if (!run.screen().empty()) return true;
        return (every_thread_stopped(run.pid()).value_or(true) ||
                run.blocked_in_key_wait().value_or(true)) &&
               run.shell_waits();
      },
      deadline());
  if (!run.screen().empty()) {
    return ::testing::AssertionFailure() << "after burst " << burst << " the program showed "
                                         << escaped(run.screen()) << " with no key typed";
  }
  if (!settled) {
    return ::testing::AssertionFailure()
           << "after burst " << burst << " the program neither stopped nor waited";
  }
  return ::testing::AssertionSuccess();
}

class StopBursts : public ::testing::TestWithParam<BurstCase> {};

TEST_P(StopBursts, NoWaitEndsWithoutAKey) {
  E2E_REQUIRES_PROC();
  if (!RT_POSIX_SIGNALFD) {
    GTEST_SKIP() << "the portable form may lose a continue in the instant between taking a stop "
                    "signal and raising it again";
  }
  const BurstCase& bursts = GetParam();
  ProgramRun run({.foreground_job = bursts.in_the_foreground,
                  .background_job = !bursts.in_the_foreground,
                  .shell_reports_stops = true});
  ASSERT_TRUE(play(
      run, {Show(kHandlerMessage), bursts.in_the_foreground ? WaitQuietly() : StopsByItself()}));
  std::mt19937 random(static_cast<std::mt19937::result_type>(bursts.bursts));
  for (int burst = 1; burst <= bursts.bursts; ++burst) {
    send_stop_burst(run.pid(), random);
    ASSERT_TRUE(waits_at_its_first_wait(run, burst));
    if (bursts.in_the_foreground && run.terminal().foreground_group() != run.pid()) {
      ASSERT_TRUE(play(run, {Foreground(true), WaitQuietly()})) << "after burst " << burst;
    }
  }
  std::vector<Step> rest;
  if (!bursts.in_the_foreground) rest = {StopsByItself(), Foreground(true)};
  for (const Step& step : {WaitQuietly(), Type("a"), Show(kAnnouncement), WaitQuietly(), Type("a"),
                           Show(kHandlerMessage), WaitQuietly(), Type("a")}) {
    rest.push_back(step);
  }
  EXPECT_TRUE(runs_as_scripted(run, rest, exited(0)));
}

const BurstCase kBurstCases[] = {
    {"InTheBackground", false, 2000},
    {"InTheForeground", true, 1500},
};

INSTANTIATE_TEST_SUITE_P(Cases, StopBursts, ::testing::ValuesIn(kBurstCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
