// A run of the Windows program under Wine as a list of steps, so that a table of cases can say what
// happens and what must be seen.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "wine_session.h"

namespace wine_test {

struct Step {
  enum class Kind {
    messages,     // the screen shows these messages in order (H handler message, A announcement)
                  // and the program blocks in its next wait
    idle,         // the program blocks in a wait
    type,         // keys typed on the terminal
    interrupt,    // the console's interrupt event
    exit_status,  // the program ends with this status
    screen_text,  // the screen shows exactly this text
    file_output,  // the standard output file holds exactly these bytes now
    file_size,    // the standard output file holds this many bytes now
    errors,       // the standard error file holds exactly this
  };
  Kind kind;
  std::string text;
  int number = 0;
};

inline Step Messages(std::string_view order) {
  return {Step::Kind::messages, std::string(order)};
}
inline Step Idle() {
  return {Step::Kind::idle, {}};
}
inline Step Type(std::string_view keys) {
  return {Step::Kind::type, std::string(keys)};
}
inline Step Interrupt() {
  return {Step::Kind::interrupt, {}};
}
inline Step ExitStatus(int status) {
  return {Step::Kind::exit_status, {}, status};
}
inline Step ScreenText(std::string_view text) {
  return {Step::Kind::screen_text, std::string(text)};
}
inline Step FileOutput(std::string_view bytes) {
  return {Step::Kind::file_output, std::string(bytes)};
}
inline Step FileSize(int size) {
  return {Step::Kind::file_size, {}, size};
}
inline Step Errors(std::string_view text) {
  return {Step::Kind::errors, std::string(text)};
}

// Plays the steps in order; fails at the first that does not happen as it says. The first step
// that waits for the program allows for a slow first start of Wine.
::testing::AssertionResult play(WineSession& session, const std::vector<Step>& steps);

}  // namespace wine_test
