// Hostile environments: standard output that cannot be written, a terminal that goes away during a
// wait, a console set-up that the system refuses, a thousand descriptors left open. No hang, no
// crash, the status the rules give; and a wait that blocks uses no processor time.
#include <gtest/gtest.h>
#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "posix/system_features.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

struct BrokenOutputCase {
  const char* name;
  Stream output;
  bool terminal;
};

const BrokenOutputCase kBrokenOutputCases[] = {
    {"ClosedWithTerminal", Stream::closed, true},
    {"FullWithTerminal", Stream::full, true},
    {"ReaderGoneWithTerminal", Stream::broken_pipe, true},
    {"ClosedWithoutTerminal", Stream::closed, false},
    {"FullWithoutTerminal", Stream::full, false},
    {"ReaderGoneWithoutTerminal", Stream::broken_pipe, false},
};

class BrokenOutput : public ::testing::TestWithParam<BrokenOutputCase> {};

TEST_P(BrokenOutput, EndsWithZeroAndNoDeathByBrokenPipe) {
  const bool terminal = GetParam().terminal;
  if (terminal) E2E_REQUIRES_PROC();
  ProgramRun run({.controlling_terminal = terminal,
                  .input = terminal ? Stream::terminal : Stream::null,
                  .output = GetParam().output});
  // Without a terminal the run goes straight through.
  EXPECT_TRUE(runs_as_scripted(run, terminal ? ordinary_steps("a", false) : std::vector<Step>{},
                               exited(0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenOutput, ::testing::ValuesIn(kBrokenOutputCases),
                         test_tables::CaseName());

// The terminal hangs up during a wait. That is the closing of the window, which ends the process
// by SIGHUP and loses what standard output holds; a program started with SIGHUP ignored, as nohup
// starts it, keeps it ignored: its waits end with -1 from then on and the run goes on to its
// ordinary exit.
// When the hang-up reaches the program by the terminal alone, without SIGHUP (its session's leader
// passes none on), the wait gives the close event its grace, and after that the hang-up itself is
// the closing of the window.
struct HangUpCase {
  const char* name;
  std::vector<int> ignored_signals;
  ExitStatus end;
  std::string written;
  bool hang_up_signalled = true;
};

const HangUpCase kHangUpCases[] = {
    {"ClosesTheWindow", {}, killed_by(SIGHUP), ""},
    {"HangUpIgnoredAtStart", {SIGHUP}, exited(0), ordinary_output()},
    {"ClosesTheWindowWithoutTheSignal", {}, killed_by(SIGHUP), "", false},
    {"HangUpIgnoredAtStartWithoutTheSignal", {SIGHUP}, exited(0), ordinary_output(), false},
};

class TerminalHangsUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(TerminalHangsUp, DuringTheFirstWait) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.input = Stream::null,
                  .output = Stream::file,
                  .ignored_signals = GetParam().ignored_signals,
                  .hang_up_signalled = GetParam().hang_up_signalled});
  EXPECT_TRUE(runs_as_scripted(run, {WaitQuietly(), HangUp()}, GetParam().end));
  EXPECT_EQ(escaped(run.output()), escaped(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalHangsUp, ::testing::ValuesIn(kHangUpCases),
                         test_tables::CaseName());

// Standard output is the terminal, opened non-blocking by another program, and the terminal's
// output is stopped when the program starts: the first message waits until the terminal takes it,
// and nothing is lost.
TEST(StoppedTerminalOutput, MessagesWaitForTheTerminal) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.output = Stream::stopped_terminal});
  ASSERT_TRUE(play(run, {Settle(), ResumeOutput()}));
  EXPECT_TRUE(runs_as_scripted(run, ordinary_steps("a"), exited(0)));
}

// The terminal hangs up while the first message waits for its stopped output: the window has
// closed, and that ends the run by SIGHUP, though nothing of the run can reach the terminal now
// and the rest of it would go straight through without one (the hang-up takes the controlling
// terminal away, so no wait finds a console). Whether SIGHUP comes at once, as to a session's
// leader, or never, as to the job of a shell that passes none on.
class HangUpWhileOutputIsStopped : public ::testing::TestWithParam<bool> {};

TEST_P(HangUpWhileOutputIsStopped, ClosesTheWindow) {
  E2E_REQUIRES_PROC();
  RunOptions options;
  options.output = Stream::stopped_terminal;
  options.hang_up_signalled = GetParam();
  ProgramRun run(options);
  ASSERT_TRUE(play(run, {Settle(), HangUp()}));
  EXPECT_TRUE(ends(run, killed_by(SIGHUP)));
  EXPECT_EQ(run.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, HangUpWhileOutputIsStopped, ::testing::Values(true, false),
                         [](const auto& info) {
                           return std::string(info.param ? "HangUpSignalled" : "NoHangUpSignal");
                         });

// The terminal hangs up before the first wait has opened it, in a job whose shell passes no SIGHUP
// on, with standard output on a file, so that no write meets the hang-up: the hang-up has taken
// the terminal away, so the wait finds none to open, and yet the window has closed. The test
// build's seam holds main's first wait, before it opens the terminal, until the hang-up, and says
// on standard error when the run reaches an end of its own instead.
TEST(TerminalHangsUpBeforeTheFirstWait, ClosesTheWindow) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.output = Stream::file,
                  .seam_modes = "first-wait-after-hang-up",
                  .hang_up_signalled = false});
  ASSERT_TRUE(play(run, {Settle(), HangUp()}));
  EXPECT_TRUE(ends(run, killed_by(SIGHUP)));
  EXPECT_EQ(run.errors(), "");
}

// The console callback cannot be set up (the signal thread that its events need cannot be had): the
// first registration ends the process with 13 after a one-line report on standard error, before
// anything reaches standard output.
TEST(RefusedCallback, EndsWithThirteenAndOneLineOnStandardError) {
  E2E_REQUIRES_PRELOAD();
  ProgramRun run({.output = Stream::pipe, .shim_mode = "fail:pthread_create"});
  EXPECT_TRUE(ends(run, exited(13)));
  EXPECT_EQ(run.output(), "");
  const std::string report = run.errors();
  EXPECT_FALSE(report.empty());
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
  EXPECT_TRUE(report.ends_with('\n')) << report;
}

// An interrupt event for which no thread of its own can be had is handled all the same, on the
// runtime's signal thread: the handler's message at once, its wait in turn after main's, and the
// raise finds the default.
TEST(EventWithoutAThread, RunsTheHandlerOnTheSignalThread) {
  E2E_REQUIRES_PRELOAD();
  ProgramRun run({.shim_mode = "fail:event-thread"});
  EXPECT_TRUE(runs_as_scripted(
      run,
      {Show(kHandlerMessage), WaitQuietly(), Send(SIGINT), Show(kHandlerMessage), WaitQuietly(),
       Type("a"), Show(kAnnouncement), WaitQuietly(), Type("a"), WaitQuietly(), Type("a")},
      exited(3)));
}

// Standard output on another terminal, which has hung up before the run: only the terminal the
// waits read is the console's window, so the writes fail as on any device that refuses them and
// the run is ordinary.
TEST(OutputOnAnotherTerminalThatHungUp, WritesFailAndTheRunIsOrdinary) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.output = Stream::hung_up_terminal});
  EXPECT_TRUE(runs_as_scripted(run, ordinary_steps("a", false), exited(0)));
}

// A /dev/tty that is no terminal (a container that binds /dev/null there) is no console: every
// wait yields at once and the run goes straight through.
TEST(DevTtyThatIsNoTerminal, IsNoConsole) {
  E2E_REQUIRES_PRELOAD();
  ProgramRun run({.shim_mode = "null:dev-tty"});
  EXPECT_TRUE(runs_as_scripted(
      run, {Show(kHandlerMessage), Show(kAnnouncement), Show(kHandlerMessage)}, exited(0)));
}

// A parent that leaves more descriptors open than select can watch (FD_SETSIZE): the program's
// own come after them. Where the key wait polls, that changes nothing. Where it selects
// (system_features.h), the program has no console it can watch: each wait yields at once, and the
// run goes straight through to its ordinary exit, the messages shown and the terminal untouched.
TEST(ManyDescriptorsOpen, TheRunIsOrdinaryOrHasNoConsole) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.open_descriptors = FD_SETSIZE + 64});
#if RT_POSIX_POLL_TERMINAL
  const std::vector<Step> steps = ordinary_steps("a");
#else
  const std::vector<Step> steps = {Show(kHandlerMessage), Show(kAnnouncement),
                                   Show(kHandlerMessage)};
#endif
  EXPECT_TRUE(runs_as_scripted(run, steps, exited(0)));
}

// A blocked wait costs nothing: over a couple of seconds the process's processor time grows by no
// more than a few clock ticks, where a busy wait would take hundreds.
struct IdleCase {
  const char* name;
  std::vector<Step> steps;
  bool foreground_job = false;
};

const IdleCase kIdleCases[] = {
    {"MainsWait", {Show(kHandlerMessage), WaitQuietly()}},
    {"HandlersWaitWithMainQueued", handler_waits_with_main_queued()},
    {"MainsWaitAfterAStop",
     {Show(kHandlerMessage), WaitQuietly(), Stop(SIGTSTP), Resume(), ModeOfWait(), WaitQuietly()},
     true},
};

class BlockedWait : public ::testing::TestWithParam<IdleCase> {};

TEST_P(BlockedWait, UsesNoProcessorTime) {
  E2E_REQUIRES_PROC();
  constexpr unsigned long long kFewTicks = 5;
  ProgramRun run({.foreground_job = GetParam().foreground_job});
  ASSERT_TRUE(play(run, GetParam().steps));
  const auto before = cpu_ticks(run.pid());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto after = cpu_ticks(run.pid());
  ASSERT_TRUE(before && after);
  EXPECT_LE(*after - *before, kFewTicks);
  EXPECT_TRUE(run.waits_quietly());
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockedWait, ::testing::ValuesIn(kIdleCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
