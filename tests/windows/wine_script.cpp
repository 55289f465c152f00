#include "wine_script.h"

#include <chrono>
#include <optional>
#include <string>

namespace wine_test {

namespace {

using namespace std::chrono_literals;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// Generous deadlines: the first start of Wine in a prefix can be slow.
constexpr auto kStart = 300s;
constexpr auto kDeadline = 60s;

// The messages the screen shows, in order: H for the handler message, A for the announcement.
std::string messages(const Screen& screen) {
  std::string order;
  for (const std::string& line : screen.lines()) {
    if (line == "In velmor!") order += 'H';
    if (line == "Ereignis wird ausgeloest:") order += 'A';
  }
  return order;
}

// An exit status, or its absence, for a failure message.
std::string printed(std::optional<int> status) {
  return status ? std::to_string(*status) : "none (the program did not end)";
}

// A file of the session's holds exactly `expected`.
AssertionResult holds(const char* file, const std::string& content, const std::string& expected) {
  if (content == expected) return AssertionSuccess();
  return AssertionFailure() << file << " holds " << ::testing::PrintToString(content)
                            << " instead of " << ::testing::PrintToString(expected);
}

AssertionResult perform(WineSession& session, const Step& step, std::chrono::seconds deadline) {
  switch (step.kind) {
    case Step::Kind::messages:
      if (!session.await_screen([&](const Screen& s) { return messages(s) == step.text; },
                                deadline)) {
        return AssertionFailure() << "expected the messages " << step.text
                                  << ", the screen shows:\n"
                                  << session.screen().text();
      }
      [[fallthrough]];
    case Step::Kind::idle:
      if (!session.await_idle(deadline)) {
        return AssertionFailure() << "the program ended or never came to wait";
      }
      return AssertionSuccess();
    case Step::Kind::type:
      session.type(step.text);
      return AssertionSuccess();
    case Step::Kind::interrupt:
      session.interrupt();
      return AssertionSuccess();
    case Step::Kind::exit_status: {
      const std::optional<int> status = session.await_exit(deadline);
      if (status != step.number) {
        return AssertionFailure() << "the exit status is " << printed(status) << " instead of "
                                  << step.number;
      }
      return AssertionSuccess();
    }
    case Step::Kind::screen_text:
      if (session.screen().text() != step.text) {
        return AssertionFailure() << "the screen shows:\n"
                                  << session.screen().text() << "\ninstead of:\n"
                                  << step.text;
      }
      return AssertionSuccess();
    case Step::Kind::file_output:
      return holds("standard output", session.output(), step.text);
    case Step::Kind::file_size:
      if (const std::size_t size = session.output().size();
          size != static_cast<std::size_t>(step.number)) {
        return AssertionFailure() << "standard output holds " << size << " bytes instead of "
                                  << step.number;
      }
      return AssertionSuccess();
    case Step::Kind::errors:
      return holds("standard error", session.errors(), step.text);
  }
  return AssertionFailure() << "unknown step";
}

const char* name(Step::Kind kind) {
  switch (kind) {
    case Step::Kind::messages:
      return "Messages";
    case Step::Kind::idle:
      return "Idle";
    case Step::Kind::type:
      return "Type";
    case Step::Kind::interrupt:
      return "Interrupt";
    case Step::Kind::exit_status:
      return "ExitStatus";
    case Step::Kind::screen_text:
      return "ScreenText";
    case Step::Kind::file_output:
      return "FileOutput";
    case Step::Kind::file_size:
      return "FileSize";
    case Step::Kind::errors:
      return "Errors";
  }
  return "?";
}

bool waits_for_the_program(Step::Kind kind) {
  return kind == Step::Kind::messages || kind == Step::Kind::idle ||
         kind == Step::Kind::exit_status;
}

}  // namespace

AssertionResult play(WineSession& session, const std::vector<Step>& steps) {
  std::chrono::seconds deadline = kStart;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (auto result = perform(session, steps[i], deadline); !result) {
      return AssertionFailure() << "step " << i + 1 << " (" << name(steps[i].kind)
                                << "): " << result.message();
    }
    if (waits_for_the_program(steps[i].kind)) deadline = kDeadline;
  }
  return AssertionSuccess();
}

}  // namespace wine_test
