#include "script.h"

#include <csignal>
#include <string>

#include "messages.h"

namespace e2e {

using test_tables::action;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

Step Show(std::string_view bytes) {
  return {"Show", [bytes = std::string(bytes)](ProgramRun& run) { return run.shows(bytes); }};
}

Step WaitQuietly() {
  return {"WaitQuietly", [](ProgramRun& run) { return run.waits_quietly(); }};
}

Step Type(std::string_view bytes) {
  return action<ProgramRun>("Type",
                            [bytes = std::string(bytes)](ProgramRun& run) { run.type(bytes); });
}

Step Send(int sig) {
  return action<ProgramRun>("Send", [sig](ProgramRun& run) { run.signal(sig); });
}

Step Stop(int sig) {
  return {"Stop", [sig](ProgramRun& run) {
            run.signal(sig);
            return run.stops();
          }};
}

Step Resume() {
  return {"Resume", [](ProgramRun& run) { return run.continues(); }};
}

Step Resize() {
  return action<ProgramRun>("Resize", [](ProgramRun& run) { run.terminal().resize(40, 132); });
}

Step ShellMode() {
  return action<ProgramRun>("ShellMode",
                            [](ProgramRun& run) { run.terminal().set_mode(run.mode_before()); });
}

Step ModeBefore() {
  return {"ModeBefore", [](ProgramRun& run) { return run.mode_becomes(run.mode_before()); }};
}

Step ModeOfWait() {
  return {"ModeOfWait", [](ProgramRun& run) {
            if (!run.wait_mode()) return AssertionFailure() << "no key wait seen yet";
            return run.mode_becomes(*run.wait_mode());
          }};
}

Step Foreground(bool continued) {
  return action<ProgramRun>("Foreground",
                            [continued](ProgramRun& run) { run.bring_to_foreground(continued); });
}

Step ShellHasTheTerminal() {
  return {"ShellHasTheTerminal", [](ProgramRun& run) { return run.shell_has_terminal(); }};
}

Step ShellTakesTheTerminal() {
  return {"ShellTakesTheTerminal", [](ProgramRun& run) { return run.shell_takes_terminal(); }};
}

Step StopsByItself() {
  return {"StopsByItself", [](ProgramRun& run) { return run.stops(); }};
}

Step HangUp() {
  return action<ProgramRun>("HangUp", [](ProgramRun& run) { run.terminal().hang_up(); });
}

Step Settle() {
  return {"Settle", [](ProgramRun& run) { return run.settles(); }};
}

Step StoppedInModeBefore() {
  return {"StoppedInModeBefore",
          [](ProgramRun& run) { return run.stopped_in_mode(run.mode_before()); }};
}

Step ResumeOutput() {
  return action<ProgramRun>("ResumeOutput", [](ProgramRun& run) { run.resume_output(); });
}

Step ReleaseOutput() {
  return action<ProgramRun>("ReleaseOutput", [](ProgramRun& run) { run.release_output(); });
}

AssertionResult play(ProgramRun& run, const std::vector<Step>& steps) {
  return test_tables::play_steps(run, steps);
}

AssertionResult ends(ProgramRun& run, const ExitStatus& expected) {
  if (auto result = run.ends(expected); !result) return result;
  if (run.has_terminal() && !run.terminal().hung_up()) {
    // Nothing changes the mode once the program has gone.
    const termios after = run.terminal().mode();
    if (!(after == run.mode_before())) {
      return AssertionFailure() << "after the run the terminal's mode is " << describe(after)
                                << "\n instead of " << describe(run.mode_before());
    }
  }
  return AssertionSuccess();
}

AssertionResult runs_as_scripted(ProgramRun& run, const std::vector<Step>& steps,
                                 const ExitStatus& expected) {
  if (auto played = play(run, steps); !played) return played;
  if (auto ended = ends(run, expected); !ended) {
    return ended << "\nstandard error: " << ::testing::PrintToString(run.errors());
  }
  if (const std::string errors = run.errors(); !errors.empty()) {
    return AssertionFailure() << "standard error holds " << ::testing::PrintToString(errors);
  }
  return AssertionSuccess();
}

std::vector<Step> then(std::vector<Step> first, const std::vector<Step>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

std::vector<Step> ordinary_steps(std::string_view key, bool shown) {
  std::vector<Step> steps;
  for (const std::string_view message : {kHandlerMessage, kAnnouncement, kHandlerMessage}) {
    if (shown) steps.push_back(Show(message));
    steps.push_back(WaitQuietly());
    steps.push_back(Type(key));
  }
  return steps;
}

std::vector<Step> handler_waits_with_main_queued() {
  return {Show(kHandlerMessage), WaitQuietly(), Send(SIGINT),        Show(kHandlerMessage),
          WaitQuietly(),         Type("a"),     Show(kAnnouncement), WaitQuietly()};
}

}  // namespace e2e
