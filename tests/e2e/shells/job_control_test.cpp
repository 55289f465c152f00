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

std::vector<ShellStep> then(std::vector<ShellStep> first, const std::vector<ShellStep>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

struct Scenario {
  const char* name;
  std::vector<ShellStep> steps;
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
  ShellSession session(shell, program_path());
  EXPECT_TRUE(test_tables::play_steps(session, scenario.steps));
}

INSTANTIATE_TEST_SUITE_P(Shells, JobControl,
                         ::testing::Combine(::testing::ValuesIn(shell_kinds()),
                                            ::testing::ValuesIn(scenarios())),
                         ShellCaseName());

}  // namespace
}  // namespace e2e
