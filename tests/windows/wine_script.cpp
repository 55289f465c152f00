#include "wine_script.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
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

// The program blocks in a wait, within `deadline`.
AssertionResult comes_to_wait(WineSession& session, std::chrono::seconds deadline) {
  if (!session.await_idle(deadline)) {
    return AssertionFailure() << "the program ended or never came to wait";
  }
  return AssertionSuccess();
}

}  // namespace

std::chrono::seconds ScriptedSession::next_deadline() {
  const bool first = !started_;
  started_ = true;
  return first ? kStart : kDeadline;
}

Step Messages(std::string_view order) {
  return {"Messages", [order = std::string(order)](ScriptedSession& script) {
            WineSession& session = script.session();
            const std::chrono::seconds deadline = script.next_deadline();
            if (!session.await_screen([&](const Screen& s) { return messages(s) == order; },
                                      deadline)) {
              return AssertionFailure()
                     << "expected the messages " << order << ", the screen shows:\n"
                     << session.screen().text();
            }
            return comes_to_wait(session, deadline);
          }};
}

Step Idle() {
  return {"Idle", [](ScriptedSession& script) {
            return comes_to_wait(script.session(), script.next_deadline());
          }};
}

Step Type(std::string_view keys) {
  return test_tables::action<ScriptedSession>(
      "Type", [keys = std::string(keys)](ScriptedSession& script) { script.session().type(keys); });
}

Step Interrupt() {
  return test_tables::action<ScriptedSession>(
      "Interrupt", [](ScriptedSession& script) { script.session().send(SIGINT); });
}

Step Quit() {
  return test_tables::action<ScriptedSession>(
      "Quit", [](ScriptedSession& script) { script.session().send(SIGQUIT); });
}

Step SignalTo(std::string_view exe_name, int sig) {
  return {"SignalTo", [exe_name = std::string(exe_name), sig](ScriptedSession& script) {
            if (script.session().send_to(exe_name, sig)) return AssertionSuccess();
            return AssertionFailure() << "no process of " << exe_name << " runs";
          }};
}

Step Shows(std::string_view line) {
  return {"Shows", [line = std::string(line)](ScriptedSession& script) {
            WineSession& session = script.session();
            const std::chrono::seconds deadline = script.next_deadline();
            const auto has_line = [&](const Screen& screen) {
              const std::vector<std::string> lines = screen.lines();
              return std::find(lines.begin(), lines.end(), line) != lines.end();
            };
            if (!session.await_screen(has_line, deadline)) {
              return AssertionFailure() << "expected a line " << ::testing::PrintToString(line)
                                        << ", the screen shows:\n"
                                        << session.screen().text();
            }
            return comes_to_wait(session, deadline);
          }};
}

Step ExitStatus(int expected) {
  return {"ExitStatus", [expected](ScriptedSession& script) {
            const std::optional<int> status = script.session().await_exit(script.next_deadline());
            if (status != expected) {
              return AssertionFailure()
                     << "the exit status is " << printed(status) << " instead of " << expected;
            }
            return AssertionSuccess();
          }};
}

Step ScreenText(std::string_view text) {
  return {
      "ScreenText", [text = std::string(text)](ScriptedSession& script) {
        const std::string shown = script.session().screen().text();
        if (shown != text) {
          return AssertionFailure() << "the screen shows:\n" << shown << "\ninstead of:\n" << text;
        }
        return AssertionSuccess();
      }};
}

Step FileOutput(std::string_view bytes) {
  return {"FileOutput", [bytes = std::string(bytes)](ScriptedSession& script) {
            return holds("standard output", script.session().output(), bytes);
          }};
}

Step FileSize(int expected) {
  return {"FileSize", [expected](ScriptedSession& script) {
            const std::size_t size = script.session().output().size();
            if (size != static_cast<std::size_t>(expected)) {
              return AssertionFailure()
                     << "standard output holds " << size << " bytes instead of " << expected;
            }
            return AssertionSuccess();
          }};
}

Step Errors(std::string_view text) {
  return {"Errors", [text = std::string(text)](ScriptedSession& script) {
            return holds("standard error", script.session().errors(), text);
          }};
}

AssertionResult play(WineSession& session, const std::vector<Step>& steps) {
  ScriptedSession script(session);
  return test_tables::play_steps(script, steps);
}

}  // namespace wine_test
