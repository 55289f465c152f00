// A run of the program as a list of steps, so that a table of cases can say what happens and what
// must be seen.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "exit_status.h"
#include "program_run.h"
#include "scripted_steps.h"

namespace e2e {

using Step = test_tables::BasicStep<ProgramRun>;

// The next bytes on the terminal.
Step Show(std::string_view bytes);
// Blocked in a key wait, all typed read, nothing more written.
Step WaitQuietly();
// Keys typed.
Step Type(std::string_view bytes);
// A signal from outside.
Step Send(int sig);
// A stopping signal from outside, and the stop seen.
Step Stop(int sig);
// SIGCONT, and the program running again.
Step Resume();
// The window's size changes.
Step Resize();
// The terminal set to its mode from before the run, as a shell does at a stop.
Step ShellMode();
// The terminal comes to be in its mode from before the run.
Step ModeBefore();
// The terminal comes to be in the mode of the first key wait seen.
Step ModeOfWait();
// The stand-in shell of a background job gives it the terminal, in its mode from before the run,
// with a continue or, as bash's and zsh's fg of a job that runs, without.
Step Foreground(bool continued);
// The stand-in shell has taken the terminal back, as at a stop of its job (shell_reports_stops).
Step ShellHasTheTerminal();
// The stand-in shell takes the terminal from its job, which runs on (shell_reports_stops).
Step ShellTakesTheTerminal();
// The whole process stopped, by no signal of the test's.
Step StopsByItself();
// The terminal goes away.
Step HangUp();
// All typed read, every thread blocked in whatever call.
Step Settle();
// The whole process stopped, the terminal meanwhile in its mode from before.
Step StoppedInModeBefore();
// The terminal's output, stopped by the test, goes on.
Step ResumeOutput();
// The test begins to read a stalled pipe.
Step ReleaseOutput();

// Plays the steps in order; fails at the first that does not happen as it says.
::testing::AssertionResult play(ProgramRun& run, const std::vector<Step>& steps);

// The run ends as `expected`, with nothing more on the terminal and, where the terminal is still
// there, its mode as before the run.
::testing::AssertionResult ends(ProgramRun& run, const ExitStatus& expected);

// The whole of a scripted run: it plays the steps, then ends as `expected` (as ends() says) with
// nothing on standard error.
::testing::AssertionResult runs_as_scripted(ProgramRun& run, const std::vector<Step>& steps,
                                            const ExitStatus& expected);

// The steps of `first`, then those of `rest`.
std::vector<Step> then(std::vector<Step> first, const std::vector<Step>& rest);

// The steps of an ordinary run, each wait ended by `key`; `shown` when standard output is the
// terminal.
std::vector<Step> ordinary_steps(std::string_view key, bool shown = true);

// Steps to the point where the handler of an event waits for its key on its own thread, with the
// terminal switched, and main's wait after the announcement is queued behind it.
std::vector<Step> handler_waits_with_main_queued();

}  // namespace e2e
