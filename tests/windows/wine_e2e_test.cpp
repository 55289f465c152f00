// The Windows program end to end under Wine. In a pseudo-terminal Wine gives the program a real
// console: what is typed on the terminal becomes its console input, SIGINT to the Wine process
// becomes the console's interrupt event, and Wine's console draws the screen with escape sequences
// of its own. Screen checks therefore compare the visible text, and byte checks use a file.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "wine_session.h"

namespace wine_test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kHandlerMessage = "\n\rIn velmor! \n(Taste druecken)\n\n\r";
constexpr std::string_view kAnnouncement = "\n\rEreignis wird ausgeloest: \n(Taste druecken)\n\n";
constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kCtrlC = "\x03";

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

// What a terminal shows for these messages, drawn from their bytes.
std::string drawn(std::initializer_list<std::string_view> texts) {
  Screen screen;
  for (const std::string_view text : texts) screen.feed(on_device(text));
  return screen.text();
}

// The bytes of an ordinary run: the handler message, the announcement, the handler message.
std::string ordinary_run_bytes() {
  return on_device(kHandlerMessage) + on_device(kAnnouncement) + on_device(kHandlerMessage);
}

class WineConsoleTest : public ::testing::Test {
 protected:
  // Waits until the screen shows the messages `order` and the program blocks in its next wait.
  static void await_messages(WineSession& session, const std::string& order,
                             std::chrono::seconds deadline = kDeadline) {
    ASSERT_TRUE(
        session.await_screen([&](const Screen& s) { return messages(s) == order; }, deadline))
        << "expected the messages " << order << ", the screen shows:\n"
        << session.screen().text();
    ASSERT_TRUE(session.await_idle(kDeadline)) << "the program ended or never came to wait";
  }
};

TEST(WineWithoutConsoleTest, RunsThroughWithoutWaitingAndWritesTheMessagesAtTheExit) {
  WineSession session({.console = false});
  ASSERT_EQ(session.await_exit(kStart), 0);
  EXPECT_EQ(ordinary_run_bytes().size(), 125u);
  EXPECT_EQ(session.output(), ordinary_run_bytes());
  EXPECT_EQ(session.errors(), "");
}

TEST_F(WineConsoleTest, AFileGetsNothingWhileTheProgramWaitsAndAllAtTheOrdinaryExit) {
  WineSession session({.console = true, .output_to_file = true});
  ASSERT_TRUE(session.await_idle(kStart));
  for (const std::string_view key : {"a", "b"}) {
    EXPECT_EQ(session.output(), "");
    session.type(key);
    ASSERT_TRUE(session.await_idle(kDeadline)) << "ended after " << key;
  }
  EXPECT_EQ(session.output(), "");
  session.type("c");
  ASSERT_EQ(session.await_exit(kDeadline), 0);
  EXPECT_EQ(session.output(), ordinary_run_bytes());
  EXPECT_EQ(session.screen().text(), "");
}

TEST_F(WineConsoleTest, AQuickExitLeavesTheFileEmpty) {
  WineSession session({.console = true, .output_to_file = true});
  ASSERT_TRUE(session.await_idle(kStart));
  session.type("a");
  ASSERT_TRUE(session.await_idle(kDeadline));
  session.interrupt();
  ASSERT_TRUE(session.await_idle(kDeadline));
  session.type("b");
  ASSERT_EQ(session.await_exit(kDeadline), 3);
  EXPECT_EQ(session.output(), "");
}

// Three waits, each ended by one key; which key does not matter.
TEST_F(WineConsoleTest, AnOrdinaryRunShowsTheThreeMessagesInOrderAndTakesThreeKeys) {
  const struct {
    const char* name;
    std::array<std::string_view, 3> keys;
  } cases[] = {
      {"letters", {"a", "b", "c"}},
      {"Ctrl+C during each wait is a key", {kCtrlC, kCtrlC, kCtrlC}},
      {"Enter, space and an 8-bit character", {"\r", " ", "\xC3\xA4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WineSession session({});
    const std::array<std::string, 3> shown = {"H", "HA", "HAH"};
    for (std::size_t wait = 0; wait < 3; ++wait) {
      await_messages(session, shown[wait], wait == 0 ? kStart : kDeadline);
      if (HasFatalFailure()) return;
      session.type(c.keys[wait]);
    }
    EXPECT_EQ(session.await_exit(kDeadline), 0);
    EXPECT_EQ(session.screen().text(), drawn({kHandlerMessage, kAnnouncement, kHandlerMessage}));
  }
}

// A cursor key yields two codes: the second ends the wait after the announcement at once.
TEST_F(WineConsoleTest, UpAtTheFirstWaitEndsTwoWaits) {
  WineSession session({});
  ASSERT_NO_FATAL_FAILURE(await_messages(session, "H", kStart));
  session.type(kUp);
  ASSERT_NO_FATAL_FAILURE(await_messages(session, "HAH"));
  session.type("a");
  EXPECT_EQ(session.await_exit(kDeadline), 0);
  EXPECT_EQ(session.screen().text(), drawn({kHandlerMessage, kAnnouncement, kHandlerMessage}));
}

// The handler runs on the console's own thread while main still waits for its key; it leaves the
// default behind, so the raise that follows ends the process with 3.
TEST_F(WineConsoleTest, AnInterruptWhileMainWaitsRunsTheHandlerAndTheRaiseEndsWithThree) {
  WineSession session({});
  ASSERT_NO_FATAL_FAILURE(await_messages(session, "H", kStart));
  session.type("a");
  ASSERT_NO_FATAL_FAILURE(await_messages(session, "HA"));
  session.interrupt();
  ASSERT_NO_FATAL_FAILURE(await_messages(session, "HAH"));
  session.type("b");
  EXPECT_EQ(session.await_exit(kDeadline), 3);
  EXPECT_EQ(session.screen().text(), drawn({kHandlerMessage, kAnnouncement, kHandlerMessage}));
}

// An interrupt during the direct call's wait: the handler on the console's thread takes its turn
// in the waits, so one key more than on the ordinary path comes before the raise ends with 3.
TEST_F(WineConsoleTest, AnInterruptAtTheFirstWaitTakesItsTurnInTheWaits) {
  WineSession session({});
  ASSERT_NO_FATAL_FAILURE(await_messages(session, "H", kStart));
  session.interrupt();
  ASSERT_NO_FATAL_FAILURE(await_messages(session, "HH"));
  session.type("a");
  ASSERT_NO_FATAL_FAILURE(await_messages(session, "HHA"));
  session.type("b");
  ASSERT_TRUE(session.await_idle(kDeadline)) << "ended before main's own wait";
  session.type("c");
  EXPECT_EQ(session.await_exit(kDeadline), 3);
  EXPECT_EQ(session.screen().text(), drawn({kHandlerMessage, kHandlerMessage, kAnnouncement}));
}

}  // namespace
}  // namespace wine_test
