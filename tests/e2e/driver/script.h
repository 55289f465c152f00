// A run as a list of steps, so that a table of cases can say what happens and what must be seen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "exit_status.h"
#include "program_run.h"

namespace e2e {

struct Step {
  enum class Kind {
    show,          // the next bytes on the terminal
    wait_quietly,  // blocked in a key wait, all typed read, nothing more written
    type,          // keys typed
    send,          // a signal from outside
    stop,          // a stopping signal from outside, and the stop seen
    resume,        // SIGCONT, and the program running again
    resize,        // the window's size changes
    shell_mode,    // the terminal set to its mode from before the run, as a shell does at a stop
    mode_before,   // the terminal comes to be in its mode from before the run
    mode_of_wait,  // the terminal comes to be in the mode of the first key wait seen
    hang_up,       // the terminal goes away
    settle,        // all typed read, every thread blocked in whatever call
    stopped_mode_before,  // the whole process stopped, the terminal meanwhile in its mode from
                          // before
    resume_output,        // the terminal's output, stopped by the test, goes on
    release_output,       // the test begins to read a stalled pipe
  };
  Kind kind;
  std::string bytes;
  int sig = 0;
};

inline Step Show(std::string_view bytes) {
  return {Step::Kind::show, std::string(bytes)};
}
inline Step WaitQuietly() {
  return {Step::Kind::wait_quietly, {}};
}
inline Step Type(std::string_view bytes) {
  return {Step::Kind::type, std::string(bytes)};
}
inline Step Send(int sig) {
  return {Step::Kind::send, {}, sig};
}
inline Step Stop(int sig) {
  return {Step::Kind::stop, {}, sig};
}
inline Step Resume() {
  return {Step::Kind::resume, {}};
}
inline Step Resize() {
  return {Step::Kind::resize, {}};
}
inline Step ShellMode() {
  return {Step::Kind::shell_mode, {}};
}
inline Step ModeBefore() {
  return {Step::Kind::mode_before, {}};
}
inline Step ModeOfWait() {
  return {Step::Kind::mode_of_wait, {}};
}
inline Step HangUp() {
  return {Step::Kind::hang_up, {}};
}

inline Step Settle() {
  return {Step::Kind::settle, {}};
}
inline Step StoppedInModeBefore() {
  return {Step::Kind::stopped_mode_before, {}};
}
inline Step ResumeOutput() {
  return {Step::Kind::resume_output, {}};
}
inline Step ReleaseOutput() {
  return {Step::Kind::release_output, {}};
}

// Plays the steps in order; fails at the first that does not happen as it says.
::testing::AssertionResult play(ProgramRun& run, const std::vector<Step>& steps);

// The run ends as `expected`, with nothing more on the terminal and, where the terminal is still
// there, its mode as before the run.
::testing::AssertionResult ends(ProgramRun& run, const ExitStatus& expected);

// The steps of an ordinary run, each wait ended by `key`; `shown` when standard output is the
// terminal.
std::vector<Step> ordinary_steps(std::string_view key, bool shown = true);

// Steps to the point where the handler of an event waits for its key on its own thread, with the
// terminal switched, and main's wait after the announcement is queued behind it.
std::vector<Step> handler_waits_with_main_queued();

}  // namespace e2e
