#include "script.h"

#include <csignal>

#include "messages.h"

namespace e2e {

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

AssertionResult perform(ProgramRun& run, const Step& step) {
  switch (step.kind) {
    case Step::Kind::show:
      return run.shows(step.bytes);
    case Step::Kind::wait_quietly:
      return run.waits_quietly();
    case Step::Kind::type:
      run.type(step.bytes);
      return AssertionSuccess();
    case Step::Kind::send:
      run.signal(step.sig);
      return AssertionSuccess();
    case Step::Kind::stop:
      run.signal(step.sig);
      return run.stops();
    case Step::Kind::resume:
      return run.continues();
    case Step::Kind::resize:
      run.terminal().resize(40, 132);
      return AssertionSuccess();
    case Step::Kind::shell_mode:
      run.terminal().set_mode(run.mode_before());
      return AssertionSuccess();
    case Step::Kind::mode_before:
      return run.mode_becomes(run.mode_before());
    case Step::Kind::mode_of_wait:
      if (!run.wait_mode()) return AssertionFailure() << "no key wait seen yet";
      return run.mode_becomes(*run.wait_mode());
    case Step::Kind::hang_up:
      run.terminal().hang_up();
      return AssertionSuccess();
    case Step::Kind::settle:
      return run.settles();
    case Step::Kind::stopped_mode_before:
      return run.stopped_in_mode(run.mode_before());
    case Step::Kind::resume_output:
      run.resume_output();
      return AssertionSuccess();
    case Step::Kind::release_output:
      run.release_output();
      return AssertionSuccess();
  }
  return AssertionFailure() << "unknown step";
}

const char* name(Step::Kind kind) {
  switch (kind) {
    case Step::Kind::show:
      return "Show";
    case Step::Kind::wait_quietly:
      return "WaitQuietly";
    case Step::Kind::type:
      return "Type";
    case Step::Kind::send:
      return "Send";
    case Step::Kind::stop:
      return "Stop";
    case Step::Kind::resume:
      return "Resume";
    case Step::Kind::resize:
      return "Resize";
    case Step::Kind::shell_mode:
      return "ShellMode";
    case Step::Kind::mode_before:
      return "ModeBefore";
    case Step::Kind::mode_of_wait:
      return "ModeOfWait";
    case Step::Kind::hang_up:
      return "HangUp";
    case Step::Kind::settle:
      return "Settle";
    case Step::Kind::stopped_mode_before:
      return "StoppedInModeBefore";
    case Step::Kind::resume_output:
      return "ResumeOutput";
    case Step::Kind::release_output:
      return "ReleaseOutput";
  }
  return "?";
}

}  // namespace

AssertionResult play(ProgramRun& run, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (auto result = perform(run, steps[i]); !result) {
      return AssertionFailure() << "step " << i + 1 << " (" << name(steps[i].kind)
                                << "): " << result.message();
    }
  }
  return AssertionSuccess();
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
