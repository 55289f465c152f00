// The program as a job that a shell starts in the background and brings to the foreground later:
// it leaves the terminal to the shell, stops at its first read or, with the terminal's TOSTOP, at
// its first write, as any program does, and once in the foreground, continued or not, its waits
// have their mode, and what they set back is the mode the job was given there.
#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <functional>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionSuccess;

// The terminal is in a key wait's mode: no line editing, no echo.
Step InAWaitsMode() {
  return {"InAWaitsMode", [](ProgramRun& run) {
            const termios mode = run.terminal().mode();
            if ((mode.c_lflag & (ICANON | ECHO)) == 0) return AssertionSuccess();
            return AssertionFailure() << "the terminal is in " << describe(mode);
          }};
}

// Nothing has reached the terminal yet.
Step NothingShown() {
  return {"NothingShown", [](ProgramRun& run) {
            if (run.screen().empty()) return AssertionSuccess();
            return AssertionFailure() << "the terminal shows " << escaped(run.screen());
          }};
}

// A line editor's mode, as a shell keeps the terminal in at its prompt: unlike the mode from before
// in what a key wait changes and in what it keeps.
void line_editor_mode(termios& mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOCTL);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  mode.c_cc[VERASE] = 8;
}

void terminal_stop(termios& mode) {
  mode.c_lflag |= TOSTOP;
}

// The three waits from the first on, in the foreground.
std::vector<Step> three_waits_from_the_first(bool first_message_shown) {
  std::vector<Step> steps;
  if (!first_message_shown) steps.push_back(Show(kHandlerMessage));
  for (const Step& step :
       {WaitQuietly(), InAWaitsMode(), Type("a"), Show(kAnnouncement), WaitQuietly(), Type("a"),
        Show(kHandlerMessage), WaitQuietly(), Type("a")}) {
    steps.push_back(step);
  }
  return steps;
}

struct BackgroundCase {
  const char* name;
  std::function<void(termios&)> mode_before = {};  // the mode the job is given in the foreground
  std::vector<int> ignored_signals;
  std::vector<Step> steps;
};

const BackgroundCase kBackgroundCases[] = {
    // The first wait stops the job, as a read in the background would; the shell's fg continues it.
    {"StopsAtItsFirstWaitThenForegroundWithAContinue",
     {},
     {},
     then({Show(kHandlerMessage), StopsByItself(), Foreground(true)},
          three_waits_from_the_first(true))},
    // With SIGTTIN ignored the wait waits in the background, untouched, and takes the terminal
    // once the shell has given it, with no continue.
    {"WaitsInTheBackgroundThenForegroundWithoutAContinue",
     {},
     {SIGTTIN},
     then({Show(kHandlerMessage), Settle(), Foreground(false)}, three_waits_from_the_first(true))},
    // With TOSTOP the first message stops the job before it reaches the terminal.
    {"TerminalStopStopsTheFirstMessage",
     terminal_stop,
     {},
     then({StopsByItself(), NothingShown(), Foreground(true)}, three_waits_from_the_first(false))},
    // With SIGTTOU ignored a job writes in the background whatever TOSTOP says.
    {"TerminalStopWithSigttouIgnored",
     terminal_stop,
     {SIGTTOU},
     then({Show(kHandlerMessage), StopsByItself(), Foreground(true)},
          three_waits_from_the_first(true))},
};

class BackgroundJob : public ::testing::TestWithParam<BackgroundCase> {};

// The run ends with the terminal in the mode from before, which is the mode the job was given in
// the foreground, not the shell's line editor's that the background had.
TEST_P(BackgroundJob, TakesTheTerminalOnlyInTheForeground) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.ignored_signals = GetParam().ignored_signals,
                  .background_job = true,
                  .shell_mode_in_background = line_editor_mode,
                  .adjust_mode = GetParam().mode_before});
  EXPECT_TRUE(runs_as_scripted(run, GetParam().steps, exited(0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, BackgroundJob, ::testing::ValuesIn(kBackgroundCases),
                         test_tables::CaseName());

// With TOSTOP, an interrupt event while the job runs in the background, where no thread of its own
// can be had for it: its callback runs on the signal thread, and the handler's message stops the
// job from there, as any writer in the background is stopped, instead of waiting for the signal
// thread to make the stop. The shell's fg continues it: both messages, then main's waits and the
// handler's take their turns, and the raise finds the default.
TEST(BackgroundJobWithoutEventThreads, TheHandlerOnTheSignalThreadStopsTheJob) {
  E2E_REQUIRES_PRELOAD();
  ProgramRun run({.background_job = true,
                  .shell_mode_in_background = line_editor_mode,
                  .adjust_mode = terminal_stop,
                  .shim_mode = "fail:event-thread"});
  EXPECT_TRUE(runs_as_scripted(
      run,
      {StopsByItself(), Send(SIGINT), Send(SIGCONT), StopsByItself(), Foreground(true),
       Show(kHandlerMessage), Show(kHandlerMessage), Settle(), Type("a"), Settle(), Type("a"),
       Show(kAnnouncement), WaitQuietly(), Type("a")},
      exited(3)));
}

}  // namespace
}  // namespace e2e
