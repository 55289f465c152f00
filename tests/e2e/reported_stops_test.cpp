// The program as the job of a shell that reports its stops, as every shell with job control does:
// when the job stops the shell takes the terminal back, in whatever mode the job left it (dash
// sets back none of its own), and its fg gives it to the job again. What the shell finds when it
// has the terminal is the mode from before the run, however the job came to stop; and a job whose
// terminal is taken from it reads no more until it has it again, without keeping a processor busy.
#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "patience.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

using test_tables::action;
using ::testing::AssertionFailure;
using ::testing::AssertionSuccess;

// Processor time far beyond what a job that waits, or stops, uses while the test looks at it, and
// far below what a loop that never waits uses before the driver's patience ends: a tenth of it.
constexpr unsigned long long kBusyTicks = 600;

// Every thread of the process comes to block or to stop, and until then the process uses less than
// kBusyTicks of processor time: nothing of it loops without waiting.
Step QuietsDown() {
  return {"QuietsDown", [](ProgramRun& run) {
            const pid_t pid = run.pid();
            const auto first = cpu_ticks(pid);
            if (!first) return AssertionFailure() << "the program has ended";
            bool busy = false;
            const bool quiet = wait_for(
                [&] {
                  if (cpu_ticks(pid).value_or(*first) - *first >= kBusyTicks) return busy = true;
                  return every_thread_stopped(pid).value_or(false) || blocked(pid).value_or(false);
                },
                deadline());
            if (busy) {
              return AssertionFailure() << "the program used " << kBusyTicks
                                        << " clock ticks of processor time without waiting";
            }
            if (!quiet) return AssertionFailure() << "the program neither stopped nor blocked";
            return AssertionSuccess();
          }};
}

// A line editor's mode, as a shell sets it while it reads a command: the mode from before the run
// without line editing or echo, but with its signal characters and flow control, unlike either of
// the program's modes.
termios shells_own_mode(const termios& before) {
  termios mode = before;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

Step ShellsOwnMode() {
  return action<ProgramRun>("ShellsOwnMode", [](ProgramRun& run) {
    run.terminal().set_mode(shells_own_mode(run.mode_before()));
  });
}

Step StoppedInShellsOwnMode() {
  return {"StoppedInShellsOwnMode",
          [](ProgramRun& run) { return run.stopped_in_mode(shells_own_mode(run.mode_before())); }};
}

struct ReportedStopCase {
  const char* name;
  std::vector<Step> steps;
  ExitStatus end = exited(0);
};

const ReportedStopCase kReportedStopCases[] = {
    // SIGSTOP, which no program can catch, at a wait in the foreground: the shell takes the
    // terminal, in the wait's mode. A continue from outside finds the job in the background,
    // where its wait stops it again: the terminal must be in the mode from before by then, since
    // the shell reads its next command in it.
    {"StoppedUncatchablyThenContinuedFromOutside",
     {Show(kHandlerMessage), WaitQuietly(), Stop(SIGSTOP), ShellHasTheTerminal(), Send(SIGCONT),
      StoppedInModeBefore(), Foreground(true), WaitQuietly(), Type("a"), Show(kAnnouncement),
      WaitQuietly(), Type("a"), Show(kHandlerMessage), WaitQuietly(), Type("a")}},
    // The same, with a shell that sets a mode of its own once it has the terminal back (its line
    // editor's): the continue finds that mode, not the wait's, and leaves it to the shell.
    {"StoppedUncatchablyThenTheShellsOwnMode",
     {Show(kHandlerMessage), WaitQuietly(), Stop(SIGSTOP), ShellHasTheTerminal(), ShellsOwnMode(),
      Send(SIGCONT), StoppedInShellsOwnMode(), Foreground(true), WaitQuietly(), Type("a"),
      Show(kAnnouncement), WaitQuietly(), Type("a"), Show(kHandlerMessage), WaitQuietly(),
      Type("a")}},
    // The foreground taken from a wait without a stop, then a continue and an end by a signal
    // before the wait's read learns of it: the continue finds the job in the background with the
    // wait's mode on the terminal and gives the terminal back, which the end then finds so.
    {"ForegroundTakenThenContinuedAndEnded",
     {Show(kHandlerMessage), WaitQuietly(), ShellTakesTheTerminal(), Send(SIGCONT), Settle(),
      Send(SIGTERM)},
     killed_by(SIGTERM)},
    // The foreground taken from a wait without a stop, as another process of the session may take
    // it: the key typed meanwhile ends the wait, and the next wait's read, refused in the
    // background, stops the job instead of trying again at once; the shell's fg continues it.
    {"ForegroundTakenWithoutAStop",
     {Show(kHandlerMessage), WaitQuietly(), ShellTakesTheTerminal(), Type("a"), Show(kAnnouncement),
      QuietsDown(), Foreground(true), WaitQuietly(), Type("a"), Show(kHandlerMessage),
      WaitQuietly(), Type("a")}},
};

class ReportedStop : public ::testing::TestWithParam<ReportedStopCase> {};

TEST_P(ReportedStop, TheShellFindsTheModeFromBeforeAndTheRunIsOrdinary) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.foreground_job = true, .shell_reports_stops = true});
  EXPECT_TRUE(runs_as_scripted(run, GetParam().steps, GetParam().end));
  const termios after = run.terminal().mode();
  EXPECT_TRUE(after == run.mode_before()) << describe(after);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportedStop, ::testing::ValuesIn(kReportedStopCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
