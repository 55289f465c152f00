// Signals that the parent left blocked, as some process managers do: the runtime unblocks every
// signal it acts on, so that each behaves as without the block. (Signals ignored at start stay
// ignored; those cases are with the behaviour they change.)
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

const std::vector<int> kConsoleSignals = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

std::vector<Step> main_waits() {
  return {Show(kHandlerMessage), WaitQuietly()};
}

struct BlockedCase {
  const char* name;
  std::vector<int> blocked;
  std::vector<Step> steps;
  ExitStatus end;
  bool foreground_job = false;
};

const BlockedCase kBlockedCases[] = {
    {"InterruptEvent", kConsoleSignals,
     then(main_waits(), {Send(SIGINT), Show(kHandlerMessage), WaitQuietly(), Type("a"),
                         Show(kAnnouncement), WaitQuietly(), Type("a"), WaitQuietly(), Type("a")}),
     exited(3)},
    {"QuitSignal", kConsoleSignals, then(main_waits(), {Send(SIGQUIT)}), killed_by(SIGQUIT)},
    {"QuitCharacter", kConsoleSignals, then(main_waits(), {Type("\x1c")}), killed_by(SIGQUIT)},
    {"TerminateSignal", kConsoleSignals, then(main_waits(), {Send(SIGTERM)}), killed_by(SIGTERM)},
    {"HangUp", kConsoleSignals, then(main_waits(), {HangUp()}), killed_by(SIGHUP)},
    {"UserSignal", {SIGUSR1}, then(main_waits(), {Send(SIGUSR1)}), killed_by(SIGUSR1)},
    {"TerminalStop",
     {SIGTSTP, SIGCONT},
     then(main_waits(), {Stop(SIGTSTP), StoppedInModeBefore(), Resume(), ModeOfWait(), Type("a"),
                         Show(kAnnouncement), WaitQuietly(), Type("a"), Show(kHandlerMessage),
                         WaitQuietly(), Type("a")}),
     exited(0),
     true},
};

class BlockedAtStart : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(BlockedAtStart, BehavesAsWithoutTheBlock) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.output = Stream::terminal,
                  .foreground_job = GetParam().foreground_job,
                  .blocked_signals = GetParam().blocked});
  EXPECT_TRUE(runs_as_scripted(run, GetParam().steps, GetParam().end));
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockedAtStart, ::testing::ValuesIn(kBlockedCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
