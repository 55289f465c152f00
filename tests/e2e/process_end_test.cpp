// Whichever way the process ends while a wait has the terminal switched, on main's thread or on the
// thread of an event's handler, the terminal's mode afterwards is the mode from before the run.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "messages.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

// Steps that leave the handler of an event waiting on its own thread, with the terminal switched.
std::vector<Step> handler_thread_waits() {
  return {Show(kHandlerMessage), WaitQuietly(), Send(SIGINT),        Show(kHandlerMessage),
          WaitQuietly(),         Type("a"),     Show(kAnnouncement), WaitQuietly()};
}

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
    {"QuitCharacterAtHandlersWait", handler_thread_waits(), Type("\x1c"), SIGQUIT},
    {"QuitSignalAtHandlersWait", handler_thread_waits(), Send(SIGQUIT), SIGQUIT},
    {"HangUpSignalAtHandlersWait", handler_thread_waits(), Send(SIGHUP), SIGHUP},
    {"TerminateSignalAtHandlersWait", handler_thread_waits(), Send(SIGTERM), SIGTERM},
    {"SecondInterruptAtHandlersWait", handler_thread_waits(), Send(SIGINT), SIGINT},
};

class DeathBySignal : public ::testing::TestWithParam<DeathCase> {};

TEST_P(DeathBySignal, DiesByTheSignalWithoutACoreAndTheTerminalAsBefore) {
  ProgramRun run;
  ASSERT_TRUE(play(run, GetParam().waiting));
  ASSERT_TRUE(play(run, {GetParam().blow}));
  EXPECT_TRUE(ends(run, killed_by(GetParam().sig)));
  EXPECT_EQ(run.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DeathBySignal, ::testing::ValuesIn(kDeathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The quick exit and the ordinary exit each come while the handler of an event waits on its own
// thread: the exit neither waits for it nor leaves the terminal in its mode.
struct ExitCase {
  const char* name;
  std::string shim_mode;
  std::vector<Step> steps;
  ExitStatus end;
};

const ExitCase kExitCases[] = {
    {"QuickExit",
     "",
     {Show(kHandlerMessage), WaitQuietly(), Type("a"), Show(kAnnouncement), WaitQuietly(),
      Send(SIGINT), Show(kHandlerMessage), WaitQuietly(), Type("a")},
     exited(3)},
    // The event comes between the two registrations, so main does not call what the second one
    // yields; its handler's message is held until main's last wait has begun, and the key that ends
    // that wait lets main return while the handler's wait takes the terminal.
    {"OrdinaryExit",
     "event-between-registrations",
     {Show(kAnnouncement), WaitQuietly(), Type("a"), Show(kHandlerMessage), Show(kHandlerMessage),
      WaitQuietly(), Type("a")},
     exited(0)},
};

class ExitWhileHandlerWaits : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitWhileHandlerWaits, EndsWithoutWaitingAndTheTerminalAsBefore) {
  RunOptions options;
  options.shim_mode = GetParam().shim_mode;
  ProgramRun run(options);
  ASSERT_TRUE(play(run, GetParam().steps));
  EXPECT_TRUE(ends(run, GetParam().end));
  EXPECT_EQ(run.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitWhileHandlerWaits, ::testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
