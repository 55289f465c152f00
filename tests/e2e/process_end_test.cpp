// Whichever way the process ends while a wait has the terminal switched, on main's thread or on the
// thread of an event's handler, the terminal's mode afterwards is the mode from before the run.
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

std::vector<Step> main_waits() {
  return {Show(kHandlerMessage), WaitQuietly()};
}

struct DeathCase {
  const char* name;
  std::vector<Step> waiting;
  Step blow;
  int sig;
};

const DeathCase kDeathCases[] = {
    {"QuitCharacterAtMainsWait", main_waits(), Type("\x1c"), SIGQUIT},
    {"QuitSignalAtMainsWait", main_waits(), Send(SIGQUIT), SIGQUIT},
    {"HangUpSignalAtMainsWait", main_waits(), Send(SIGHUP), SIGHUP},
    {"TerminateSignalAtMainsWait", main_waits(), Send(SIGTERM), SIGTERM},
    {"QuitCharacterAtHandlersWait", handler_waits_with_main_queued(), Type("\x1c"), SIGQUIT},
    {"QuitSignalAtHandlersWait", handler_waits_with_main_queued(), Send(SIGQUIT), SIGQUIT},
    {"HangUpSignalAtHandlersWait", handler_waits_with_main_queued(), Send(SIGHUP), SIGHUP},
    {"TerminateSignalAtHandlersWait", handler_waits_with_main_queued(), Send(SIGTERM), SIGTERM},
    {"SecondInterruptAtHandlersWait", handler_waits_with_main_queued(), Send(SIGINT), SIGINT},
};

class DeathBySignal : public ::testing::TestWithParam<DeathCase> {};

TEST_P(DeathBySignal, DiesByTheSignalWithoutACoreAndTheTerminalAsBefore) {
  E2E_REQUIRES_PROC();
  ProgramRun run;
  ASSERT_TRUE(play(run, GetParam().waiting));
  EXPECT_TRUE(runs_as_scripted(run, {GetParam().blow}, killed_by(GetParam().sig)));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeathBySignal, ::testing::ValuesIn(kDeathCases),
                         test_tables::CaseName());

// The quick exit and the ordinary exit each come while the handler of an event waits on its own
// thread: the exit neither waits for it nor leaves the terminal in the wait's mode. Which of the
// two comes first, the handler's switch of the terminal or main's end, is a matter of scheduling;
// the test build's seams hold one thread or the other so that each order is met, and say on
// standard error that they forced it, or what did not come about. (The ordinary exit marks the
// console closed before it sets the terminal back, so a handler that gets its turn after that never
// reaches the terminal; the order in which its switch would come after the end is the quick
// exit's.)
struct ExitCase {
  const char* name;
  std::string seam_modes;
  std::vector<Step> steps;
  ExitStatus end;
};

// The event at the announcement's wait: the key that ends that wait lets the raise find the
// default.
std::vector<Step> quick_exit_steps() {
  return {Show(kHandlerMessage), WaitQuietly(), Type("a"),
          Show(kAnnouncement),   WaitQuietly(), Send(SIGINT),
          Show(kHandlerMessage), WaitQuietly(), Type("a")};
}

// The event comes between the two registrations, so main does not call what the second one
// yields; its handler is held before its message until main's last wait has its turn, and the key
// that ends that wait lets main return.
std::vector<Step> ordinary_exit_steps() {
  return {Show(kAnnouncement),   WaitQuietly(), Type("a"), Show(kHandlerMessage),
          Show(kHandlerMessage), WaitQuietly(), Type("a")};
}

const ExitCase kExitCases[] = {
    {"QuickExitAfterTheHandlersSwitch", "hold-main-until-handler-waits", quick_exit_steps(),
     exited(3)},
    {"QuickExitBeforeTheHandlersSwitch", "handler-switches-after-main-ends", quick_exit_steps(),
     exited(3)},
    {"OrdinaryExitAfterTheHandlersSwitch",
     "event-between-registrations,hold-main-until-handler-waits", ordinary_exit_steps(), exited(0)},
};

class ExitWhileHandlerWaits : public ::testing::TestWithParam<ExitCase> {};

// Standard error is looked at however the run went, since that is where the seams say what went
// otherwise than they force.
TEST_P(ExitWhileHandlerWaits, EndsWithoutWaitingAndTheTerminalAsBefore) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.seam_modes = GetParam().seam_modes});
  const auto played = play(run, GetParam().steps);
  EXPECT_TRUE(played);
  if (played) {
    EXPECT_TRUE(ends(run, GetParam().end));
  }
  EXPECT_EQ(run.errors(), "e2e seams: forced " + GetParam().seam_modes + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitWhileHandlerWaits, ::testing::ValuesIn(kExitCases),
                         test_tables::CaseName());

// A signal from outside whose default action ends the process and which is no console event: the
// terminal is set back and the process dies by that same signal, with no core where the signal's
// default leaves none.
struct OtherSignalCase {
  const char* name;
  std::vector<Step> waiting;
  int sig;
  bool core_by_default = false;
};

const OtherSignalCase kOtherSignalCases[] = {
    {"UserOneAtMainsWait", main_waits(), SIGUSR1},
    {"UserTwoAtMainsWait", main_waits(), SIGUSR2},
    {"AlarmAtMainsWait", main_waits(), SIGALRM},
    {"VirtualAlarmAtMainsWait", main_waits(), SIGVTALRM},
    {"ProfilingAlarmAtMainsWait", main_waits(), SIGPROF},
    {"PollableEventAtMainsWait", main_waits(), SIGPOLL},
#ifdef SIGPWR
    {"PowerFailureAtMainsWait", main_waits(), SIGPWR},
#endif
#ifdef SIGSTKFLT
    {"StackFaultAtMainsWait", main_waits(), SIGSTKFLT},
#endif
    {"BadSystemCallAtMainsWait", main_waits(), SIGSYS, true},
    {"CpuTimeLimitAtMainsWait", main_waits(), SIGXCPU, true},
    {"FirstRealTimeAtMainsWait", main_waits(), SIGRTMIN},
    {"LastRealTimeAtMainsWait", main_waits(), SIGRTMAX},
    {"UserOneAtHandlersWait", handler_waits_with_main_queued(), SIGUSR1},
    {"AlarmAtHandlersWait", handler_waits_with_main_queued(), SIGALRM},
};

class OtherFatalSignal : public ::testing::TestWithParam<OtherSignalCase> {};

TEST_P(OtherFatalSignal, DiesByItWithTheTerminalAsBefore) {
  E2E_REQUIRES_PROC();
  if (GetParam().sig >= SIGRTMIN && !emulator().empty()) {
    GTEST_SKIP() << "under an emulator the real-time signals sent from here reach the program "
                    "through the emulator's own table (qemu-user keeps some for itself)";
  }
  ProgramRun run;
  ASSERT_TRUE(play(run, GetParam().waiting));
  run.signal(GetParam().sig);
  const auto end = run.end();
  ASSERT_TRUE(end) << "the program did not end";
  EXPECT_TRUE(end->signaled && end->value == GetParam().sig) << ::testing::PrintToString(*end);
  if (!GetParam().core_by_default) {
    EXPECT_FALSE(end->core);
  }
  const termios after = run.terminal().mode();
  EXPECT_TRUE(after == run.mode_before()) << describe(after);
  EXPECT_EQ(run.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherFatalSignal, ::testing::ValuesIn(kOtherSignalCases),
                         test_tables::CaseName());

// A signal that the runtime catches, arriving while the ordinary exit writes what standard output
// holds into a pipe whose reader is slow: the exit has begun, so it ends as the ordinary exit,
// every byte written.
class SignalDuringOrdinaryExit : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringOrdinaryExit, EndsWithZeroAndEveryByte) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.output = Stream::stalled_pipe});
  ASSERT_TRUE(play(run, ordinary_steps("a", false)));
  EXPECT_TRUE(
      runs_as_scripted(run, {Settle(), Send(GetParam()), Settle(), ReleaseOutput()}, exited(0)));
  EXPECT_EQ(escaped(run.output()), escaped(ordinary_output()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringOrdinaryExit,
                         ::testing::Values(SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1),
                         [](const auto& info) {
                           switch (info.param) {
                             case SIGINT:
                               return std::string("Interrupt");
                             case SIGQUIT:
                               return std::string("Quit");
                             case SIGHUP:
                               return std::string("HangUp");
                             case SIGTERM:
                               return std::string("Terminate");
                             default:
                               return std::string("UserOne");
                           }
                         });

}  // namespace
}  // namespace e2e
