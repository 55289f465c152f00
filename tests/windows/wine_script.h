// A run of the Windows program under Wine as a list of steps, so that a table of cases can say what
// happens and what must be seen.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "scripted_steps.h"
#include "wine_session.h"

namespace wine_test {

// The session a script plays on, and the deadline of its next wait: the first allows for a slow
// first start of Wine, each after it has the ordinary deadline.
class ScriptedSession {
 public:
  explicit ScriptedSession(WineSession& session) : session_(session) {}

  WineSession& session() { return session_; }
  // The deadline for the wait a step begins now.
  std::chrono::seconds next_deadline();

 private:
  WineSession& session_;
  bool started_ = false;
};

using Step = test_tables::BasicStep<ScriptedSession>;

// The screen shows these messages in order (H handler message, A announcement) and the program
// blocks in its next wait.
Step Messages(std::string_view order);
// The program blocks in a wait.
Step Idle();
// Keys typed on the terminal.
Step Type(std::string_view keys);
// kill -INT: the console's interrupt event.
Step Interrupt();
// kill -QUIT.
Step Quit();
// `sig` to the Windows program `exe_name` alone, which the command started.
Step SignalTo(std::string_view exe_name, int sig);
// The screen shows a line that is exactly `line`, and the program blocks in a wait.
Step Shows(std::string_view line);
// The program ends with this status.
Step ExitStatus(int status);
// The screen shows exactly this text.
Step ScreenText(std::string_view text);
// The standard output file holds exactly these bytes now.
Step FileOutput(std::string_view bytes);
// The standard output file holds this many bytes now.
Step FileSize(int size);
// The standard error file holds exactly this.
Step Errors(std::string_view text);

// Plays the steps in order; fails at the first that does not happen as it says. The first step
// that waits for the program allows for a slow first start of Wine.
::testing::AssertionResult play(WineSession& session, const std::vector<Step>& steps);

}  // namespace wine_test
