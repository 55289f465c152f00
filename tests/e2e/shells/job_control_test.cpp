// The program as a job of the shells people use, each in a pseudo-terminal with job control on, as
// a person types into it: in the foreground, in the background, stopped and continued by the
// shell's own commands, and signalled from the shell and from outside.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "carriage_returns.h"
#include "messages.h"
#include "process_inspection.h"
#include "program_run.h"
#include "scripted_steps.h"
#include "shell_session.h"

namespace e2e {
namespace {

using test_tables::action;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

using ShellStep = test_tables::BasicStep<ShellSession>;

// A command line, typed at the prompt; "PROGRAM" stands for the program.
ShellStep Line(std::string text) {
  return action<ShellSession>("Line", [text = std::move(text)](ShellSession& session) {
    std::string line = text;
    if (const auto at = line.find("PROGRAM"); at != std::string::npos) {
      line.replace(at, 7, session.program());
    }
    session.type(line + "\n");
  });
}
// Bytes typed at once, for the job and then for the shell.
ShellStep Type(std::string bytes) {
  return action<ShellSession>(
      "Type", [bytes = std::move(bytes)](ShellSession& session) { session.type(bytes); });
}
ShellStep Prompt() {
  return {"Prompt", [](ShellSession& session) { return session.at_prompt(); }};
}
ShellStep Job() {
  return {"Job", [](ShellSession& session) { return session.has_job(); }};
}
// A message as the terminal shows it in the shell's mode, a carriage return before each line feed.
ShellStep Shows(std::string_view message) {
  return {"Shows", [shown = test_tables::with_carriage_returns(message)](ShellSession& session) {
            return session.shows(shown);
          }};
}
ShellStep Waits() {
  return {"Waits", [](ShellSession& session) { return session.job_waits(); }};
}
ShellStep Press(std::string keys) {
  return action<ShellSession>(
      "Press", [keys = std::move(keys)](ShellSession& session) { session.press(keys); });
}
ShellStep Stops() {
  return {"Stops", [](ShellSession& session) { return session.job_stops(); }};
}
ShellStep Ends() {
  return {"Ends", [](ShellSession& session) { return session.job_ends(); }};
}
ShellStep Status(int expected) {
  return {"Status", [expected](ShellSession& session) { return session.last_status_is(expected); }};
}
// The job's wait has its mode: no line editing, no echo.
ShellStep InAWaitsMode() {
  return {"InAWaitsMode", [](ShellSession& session) -> AssertionResult {
            const termios mode = session.terminal_mode();
            if ((mode.c_lflag & (ICANON | ECHO)) == 0) return AssertionSuccess();
            return ::testing::AssertionFailure() << "the terminal is in " << describe(mode);
          }};
}
// A signal from another terminal.
ShellStep Send(int sig) {
  return action<ShellSession>("Send", [sig](ShellSession& session) { kill(session.job(), sig); });
}

// The rest of a run from its first wait in the foreground: a key at each of the three waits, the
// messages between, exit status 0.
std::vector<ShellStep> three_keys_from_the_first_wait(const char* keys = "abc") {
  return {Waits(),  Press({keys[0]}), Shows(kAnnouncement),
          Waits(),  Press({keys[1]}), Shows(kHandlerMessage),
          Waits(),  Press({keys[2]}), Ends(),
          Status(0)};
}

// The same, with the wait's mode looked at in the first wait.
std::vector<ShellStep> three_keys_in_the_waits_mode() {
  std::vector<ShellStep> steps = three_keys_from_the_first_wait();
  steps.insert(steps.begin() + 1, InAWaitsMode());
  return steps;
}

std::vector<ShellStep> then(std::vector<ShellStep> first, const std::vector<ShellStep>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

struct Scenario {
  const char* name;
  std::vector<ShellStep> steps;
  const char* not_with = nullptr;  // a shell this scenario does not run with yet, and why
};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> kScenarios = {
      {"Foreground",
       then({Line("PROGRAM"), Job(), Shows(kHandlerMessage)}, three_keys_from_the_first_wait())},
      // Ctrl+Z, Ctrl+C: in a wait, keys like any other.
      {"JobControlKeysInAWait", then({Line("PROGRAM"), Job(), Shows(kHandlerMessage)},
                                     three_keys_from_the_first_wait("\x1a\x03\x1a"))},
      {"StoppedFromOutsideThenForeground",
       then({Line("PROGRAM"), Job(), Shows(kHandlerMessage), Waits(), Send(SIGTSTP), Stops(),
             Prompt(), Line("fg")},
            three_keys_from_the_first_wait())},
      // The interrupt event from outside while main waits after the announcement: the handler runs
      // on its own thread, and the key that ends main's wait lets the raise find the default.
      {"InterruptFromOutside",
       {Line("PROGRAM"), Job(), Shows(kHandlerMessage), Waits(), Press("a"), Shows(kAnnouncement),
        Waits(), Send(SIGINT), Shows(kHandlerMessage), Press("b"), Ends(), Status(3)}},
      // The last key and a command line in one write: the run takes its key, and the shell the
      // line, which it runs once the run has ended. The quotes part the line as typed from what
      // it writes.
      {"TypedAheadAtTheLastWait",
       {Line("PROGRAM"), Job(), Shows(kHandlerMessage), Waits(), Press("a"), Shows(kAnnouncement),
        Waits(), Press("b"), Shows(kHandlerMessage), Waits(), Type("cecho typed\"\"-ahead\n"),
        Ends(), Shows("typed-ahead\n"), Prompt()}},
      // In the background the first wait stops the job, as any program that reads the terminal
      // there (SIGTTIN); fg continues it with the wait's mode.
      {"BackgroundStopsAtItsWaitThenForeground",
       then({Line("PROGRAM &"), Job(), Shows(kHandlerMessage), Stops(), Prompt(), Line("fg")},
            three_keys_in_the_waits_mode())},
      // A job that waits in the background without stopping (SIGTTIN ignored by its parent), which
      // bash's and zsh's fg bring to the foreground with no SIGCONT: the wait takes its mode.
      {"ForegroundWhileRunning", then({Line("sh -c \"trap '' TTIN; exec PROGRAM\" &"), Job(),
                                       Shows(kHandlerMessage), Prompt(), Line("fg")},
                                      three_keys_in_the_waits_mode())},
      // Stopped at its wait, sent to the background, where it stops again at its wait, then fg.
      // The stop is looked for once the shell has carried out bg, and fg typed once the shell has
      // answered after the stop, so that it knows the job stopped and continues it.
      {"StoppedThenBackgroundThenForeground",
       then({Line("PROGRAM"), Job(), Shows(kHandlerMessage), Waits(), Send(SIGTSTP), Stops(),
             Prompt(), Line("bg"), Prompt(), Stops(), Prompt(), Line("fg")},
            three_keys_in_the_waits_mode())},
      // With TOSTOP the job's first message stops it in the background (SIGTTOU).
      {"TerminalStopInTheBackground",
       then({Line("stty tostop"), Prompt(), Line("PROGRAM &"), Job(), Stops(), Prompt(), Line("fg"),
             Shows(kHandlerMessage)},
            three_keys_in_the_waits_mode()),
       "fish: the job's first message does not come after fg in this harness, though it does in "
       "a session by hand; not understood yet"},
  };
  return kScenarios;
}

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

using Case = std::tuple<ShellKind, Scenario>;

struct ShellCaseName {
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
  }
};

class JobControl : public ::testing::TestWithParam<Case> {};

TEST_P(JobControl, RunsAsAJobOfTheShell) {
  E2E_REQUIRES_PROC();
  const auto& [shell, scenario] = GetParam();
  if (!installed(shell)) {
    GTEST_SKIP() << shell.name << " is not installed (apt-get install " << shell.command.front()
                 << ")";
  }
  if (scenario.not_with != nullptr &&
      std::string_view(scenario.not_with).starts_with(std::string(shell.name) + ":")) {
    GTEST_SKIP() << scenario.not_with;
  }
  ShellSession session(shell, program_path());
  EXPECT_TRUE(test_tables::play_steps(session, scenario.steps));
}

INSTANTIATE_TEST_SUITE_P(Shells, JobControl,
                         ::testing::Combine(::testing::ValuesIn(shell_kinds()),
                                            ::testing::ValuesIn(scenarios())),
                         ShellCaseName());

}  // namespace
}  // namespace e2e
