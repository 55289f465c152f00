// Orders of the runtime's threads that scheduling almost never gives, forced by the test build's
// seams (seams/forced_orders.cpp), each of which says on standard error that it forced its order or
// what did not come about.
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

struct ForcedCase {
  const char* name;
  std::string seam_modes;
  std::vector<Step> steps;
  ExitStatus end;
  bool foreground_job = false;
  bool background_job = false;
};

// The event at the announcement's wait, the handler queued: the key that ends main's wait gives the
// console to the handler's wait and lets the raise find the default.
std::vector<Step> quick_exit_steps() {
  return {Show(kHandlerMessage), WaitQuietly(), Type("a"),
          Show(kAnnouncement),   WaitQuietly(), Send(SIGINT),
          Show(kHandlerMessage), WaitQuietly(), Type("a")};
}

// Blocked in a key wait again, every thread asleep: where that does not come, /proc tells whether
// the process has stopped.
Step WaitRunning() {
  return {"WaitRunning", [](ProgramRun& run) {
            auto quiet = run.waits_quietly();
            if (!quiet && stopped(run.pid()).value_or(false)) {
              return ::testing::AssertionFailure() << "the process has stopped";
            }
            return quiet;
          }};
}

// A stop signal from outside during the first wait, which a continue overtakes: the process goes
// on running, the wait keeps its mode and the run takes its keys as usual.
std::vector<Step> overtaken_stop_steps(int sig) {
  return {Show(kHandlerMessage), WaitQuietly(), Send(sig),
          WaitRunning(),         ModeOfWait(),  Type("a"),
          Show(kAnnouncement),   WaitQuietly(), Type("a"),
          Show(kHandlerMessage), WaitQuietly(), Type("a")};
}

const ForcedCase kForcedCases[] = {
    // The stop waits for the switch under way on the handler's thread, then sets the terminal back
    // before the process stops; once continued, the handler's wait has its mode again.
    {"StopWhileTheHandlersWaitSwitches",
     "stop-while-handler-switches",
     {Show(kHandlerMessage), WaitQuietly(), Send(SIGINT), Show(kHandlerMessage), WaitQuietly(),
      Type("a"), StoppedInModeBefore(), Resume(), ModeOfWait(), Show(kAnnouncement), WaitQuietly(),
      Type("a"), WaitQuietly(), Type("a")},
     exited(3),
     true},
    // The quick exit comes while the handler's wait switches: it waits for the switch and sets
    // the terminal back after it.
    {"QuickExitWhileTheHandlersWaitSwitches", "end-while-handler-switches", quick_exit_steps(),
     exited(3)},
    // A continue after the quick exit has set the terminal back, which the handler's wait had
    // switched, leaves it so.
    {"ContinueAfterTheQuickExit", "hold-main-until-handler-waits,continue-after-end",
     quick_exit_steps(), exited(3)},
    // A continue that comes after a stop was taken, before the stop is made: the process goes on
    // as the system's own stop would let it, and the wait keeps its mode.
    {"ContinueOvertakesAStop", "continue-overtakes-stop", overtaken_stop_steps(SIGTSTP), exited(0),
     true},
    // The same continue at the last moment, when nothing is left of the stop but the system's own:
    // a continue that comes after the stop signal, however late, leaves the process running.
    {"ContinueAsAStopIsMade", "continue-as-stop-is-made", overtaken_stop_steps(SIGTSTP), exited(0),
     true},
    {"ContinueAsAStopForInputIsMade", "continue-as-stop-is-made", overtaken_stop_steps(SIGTTIN),
     exited(0), true},
    // A job in the background whose first wait asks for a stop, and is given the terminal
    // without a continue before the stop is made: the stop is not made, and the wait reads in the
    // foreground.
    {"ForegroundBeforeTheStopAskedForIsMade", "foreground-as-stop-begins", ordinary_steps("a"),
     exited(0), false, true},
    // A job in the background whose first wait asks for a stop, which a continue discards before
    // the signal thread sees it: the wait goes on as after a stop that a continue ended, asks
    // again, still in the background, and stops; the shell's fg continues it.
    {"ContinueBeforeTheStopAskedForIsSeen",
     "continue-before-stop-is-seen",
     {Show(kHandlerMessage), StopsByItself(), Foreground(true), WaitQuietly(), Type("a"),
      Show(kAnnouncement), WaitQuietly(), Type("a"), Show(kHandlerMessage), WaitQuietly(),
      Type("a")},
     exited(0),
     false,
     true},
    // A job stopped at its first wait in the background, sent SIGTERM and SIGCONT together, as
    // timeout does: the wait, continued, asks for its stop again while the event is on its way,
    // and the stop waits for the event, which ends the process by SIGTERM.
    {"EndEventAsTheStopIsAskedAgain",
     "end-event-as-stop-is-asked-again",
     {Show(kHandlerMessage), StopsByItself(), Send(SIGTERM), Send(SIGCONT)},
     killed_by(SIGTERM),
     false,
     true},
    // The same with an interrupt event, which the handler takes: the stop put off for it is asked
    // for again once the event has settled, and the job stops at its wait again, the handler's
    // wait queued behind main's first (its message may come before that stop or after it, as its
    // thread runs on beside the stop); fg, three keys, and the raise finds the default.
    {"HandledEventAsTheStopIsAskedAgain",
     "handled-event-as-stop-is-asked-again",
     {Show(kHandlerMessage), StopsByItself(), Send(SIGINT), Send(SIGCONT), StopsByItself(),
      Foreground(true), Show(kHandlerMessage), WaitQuietly(), Type("a"), Show(kAnnouncement),
      WaitQuietly(), Type("a"), WaitQuietly(), Type("a")},
     exited(3),
     false,
     true},
    // An interrupt event taken before the ordinary exit began, whose callback comes only after:
    // it finds the default left by the raise, and ends the run by SIGINT, not by the exit.
    {"EventBeforeTheOrdinaryExitHandledAfter", "event-before-ordinary-exit", ordinary_steps("a"),
     killed_by(SIGINT)},
};

class ForcedOrder : public ::testing::TestWithParam<ForcedCase> {};

// Standard error is looked at however the run went, since that is where the seams say what went
// otherwise than they force.
TEST_P(ForcedOrder, EndsAsTheOrderRequires) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.foreground_job = GetParam().foreground_job,
                  .background_job = GetParam().background_job,
                  .seam_modes = GetParam().seam_modes});
  const auto played = play(run, GetParam().steps);
  EXPECT_TRUE(played);
  if (played) {
    EXPECT_TRUE(ends(run, GetParam().end));
  }
  EXPECT_EQ(run.errors(), "e2e seams: forced " + GetParam().seam_modes + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ForcedOrder, ::testing::ValuesIn(kForcedCases),
                         test_tables::CaseName());

// A hang-up that the first wait meets and SIGHUP reports, with a handler registered for the close
// event: the wait gives SIGHUP its grace instead of delivering a close event of its own, so the
// handler runs once and the run goes on to its ordinary exit, every byte written.
TEST(HandledCloseEvent, IsOneEventAndTheRunGoesOn) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.input = Stream::null, .output = Stream::file, .seam_modes = "break-handler"});
  const auto played = play(run, {WaitQuietly(), HangUp()});
  EXPECT_TRUE(played);
  if (played) {
    EXPECT_TRUE(ends(run, exited(0)));
  }
  EXPECT_EQ(escaped(run.output()), escaped(ordinary_output()));
  EXPECT_EQ(run.errors(), "e2e seams: forced break-handler\n");
}

}  // namespace
}  // namespace e2e
