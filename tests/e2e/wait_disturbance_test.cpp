// A key wait goes on through what a terminal's life brings: a resize, a signal that interrupts the
// poll, a stop and a continue. After a continue it switches the terminal's mode again before
// reading, since whoever had the terminal meanwhile may have changed it.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

struct DisturbanceCase {
  const char* name;
  std::vector<Step> disturbance;  // at the first wait
  bool foreground_job = false;    // run as a shell runs it, where SIGTSTP stops
  std::vector<int> ignored_signals = {};
};

const DisturbanceCase kDisturbanceCases[] = {
    {"WindowResize", {Resize()}},
    {"WindowChangeSignal", {Send(SIGWINCH)}},
    // A caught signal that ends nothing: the poll sees EINTR.
    {"ContinueWithoutStop", {Send(SIGCONT)}},
    // A stop asked for: the terminal is set back before the process stops.
    {"TerminalStop", {Stop(SIGTSTP), ModeBefore(), Resume(), ModeOfWait()}, true},
    // Where the system stops no one for SIGTSTP (the program leads its session, as when a
    // terminal window runs it directly), the wait keeps the terminal in its mode.
    {"TerminalStopRefused", {Send(SIGTSTP), WaitQuietly(), ModeOfWait()}},
    // A stop that cannot be caught, after which the shell sets its own mode.
    {"UncatchableStop", {Stop(SIGSTOP), ShellMode(), Resume(), ModeOfWait()}},
    // Started with SIGTSTP ignored, the program is not stopped by it.
    {"TerminalStopIgnoredAtStart", {Send(SIGTSTP), WaitQuietly(), ModeOfWait()}, true, {SIGTSTP}},
    // A continue is a continue, however SIGCONT was set at the start.
    {"ContinueIgnoredAtStart",
     {Stop(SIGSTOP), ShellMode(), Resume(), ModeOfWait()},
     false,
     {SIGCONT}},
    // A background job's stops, sent from outside, are taken as the stop asked for.
    {"TerminalInputStop", {Stop(SIGTTIN), StoppedInModeBefore(), Resume(), ModeOfWait()}, true},
    {"TerminalOutputStop", {Stop(SIGTTOU), StoppedInModeBefore(), Resume(), ModeOfWait()}, true},
    {"TwoStops",
     {Stop(SIGTSTP), Resume(), ModeOfWait(), Stop(SIGSTOP), ShellMode(), Resume(), ModeOfWait()},
     true},
};

class WaitDisturbance : public ::testing::TestWithParam<DisturbanceCase> {};

TEST_P(WaitDisturbance, TheWaitGoesOnAndTheRunIsOrdinary) {
  E2E_REQUIRES_PROC();
  ProgramRun run(
      {.ignored_signals = GetParam().ignored_signals, .foreground_job = GetParam().foreground_job});
  ASSERT_TRUE(play(run, {Show(kHandlerMessage), WaitQuietly()}));
  ASSERT_TRUE(play(run, GetParam().disturbance));
  auto rest = ordinary_steps("a");
  rest.erase(rest.begin());  // the first message is shown already
  EXPECT_TRUE(runs_as_scripted(run, rest, exited(0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitDisturbance, ::testing::ValuesIn(kDisturbanceCases),
                         test_tables::CaseName());

// A continue followed at once by a stop, again and again, while the handler of an event waits on
// its own thread with main queued: each stop finds the terminal set back, whatever the continue
// before it had begun, and after each continue the wait has its mode again.
TEST(ContinueThenStop, EachStopFindsTheTerminalAsBefore) {
  E2E_REQUIRES_PROC();
  constexpr int kRounds = 100;
  ProgramRun run({.foreground_job = true});
  ASSERT_TRUE(play(run, handler_waits_with_main_queued()));
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(
        play(run, {Send(SIGCONT), Send(SIGTSTP), StoppedInModeBefore(), Resume(), ModeOfWait()}))
        << "round " << round + 1;
  }
  EXPECT_TRUE(
      runs_as_scripted(run, {WaitQuietly(), Type("a"), WaitQuietly(), Type("a")}, exited(3)));
}

}  // namespace
}  // namespace e2e
