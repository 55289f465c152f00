// The Windows program end to end under Wine. In a pseudo-terminal Wine gives the program a real
// console: what is typed on the terminal becomes its console input, SIGINT to the Wine process
// becomes the console's interrupt event, and Wine's console draws the screen with escape sequences
// of its own. Screen checks therefore compare the visible text, and byte checks use a file.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "carriage_returns.h"
#include "case_name.h"
#include "wine_script.h"
#include "wine_session.h"

namespace wine_test {
namespace {

constexpr std::string_view kHandlerMessage = "\n\rIn velmor! \n(Taste druecken)\n\n\r";
constexpr std::string_view kAnnouncement = "\n\rEreignis wird ausgeloest: \n(Taste druecken)\n\n";
constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kCtrlC = "\x03";

// What a terminal shows for these messages, drawn from their bytes.
std::string drawn(std::initializer_list<std::string_view> texts) {
  Screen screen;
  for (const std::string_view text : texts) screen.feed(test_tables::with_carriage_returns(text));
  return screen.text();
}

// The bytes of an ordinary run: the handler message, the announcement, the handler message.
std::string ordinary_run_bytes() {
  return test_tables::with_carriage_returns(kHandlerMessage) +
         test_tables::with_carriage_returns(kAnnouncement) +
         test_tables::with_carriage_returns(kHandlerMessage);
}

// An ordinary run on the console: three waits, each ended by the key given for it; which key does
// not matter.
std::vector<Step> ordinary_run(std::string_view first, std::string_view second,
                               std::string_view third) {
  return {Messages("H"),   Type(first),
          Messages("HA"),  Type(second),
          Messages("HAH"), Type(third),
          ExitStatus(0),   ScreenText(drawn({kHandlerMessage, kAnnouncement, kHandlerMessage}))};
}

struct WineCase {
  const char* name;
  SessionOptions options;
  std::vector<Step> steps;
};

const WineCase kCases[] = {
    // Without a console every wait yields at once, and the file gets the whole run at the exit.
    {"WithoutAConsoleRunsThroughAndWritesTheMessagesAtTheExit",
     {.console = false},
     {ExitStatus(0), FileSize(125), FileOutput(ordinary_run_bytes()), Errors("")}},
    {"AFileGetsNothingWhileTheProgramWaitsAndAllAtTheOrdinaryExit",
     {.console = true, .output_to_file = true},
     {Idle(), FileOutput(""), Type("a"), Idle(), FileOutput(""), Type("b"), Idle(), FileOutput(""),
      Type("c"), ExitStatus(0), FileOutput(ordinary_run_bytes()), ScreenText("")}},
    {"AQuickExitLeavesTheFileEmpty",
     {.console = true, .output_to_file = true},
     {Idle(), Type("a"), Idle(), Interrupt(), Idle(), Type("b"), ExitStatus(3), FileOutput("")}},
    {"AnOrdinaryRunWithLetters", {}, ordinary_run("a", "b", "c")},
    // Ctrl+C during a wait is a key, not an interrupt event.
    {"AnOrdinaryRunWithCtrlCAtEachWait", {}, ordinary_run(kCtrlC, kCtrlC, kCtrlC)},
    {"AnOrdinaryRunWithEnterSpaceAndAnEightBitCharacter", {}, ordinary_run("\r", " ", "\xC3\xA4")},
    // A cursor key yields two codes: the second ends the wait after the announcement at once.
    {"UpAtTheFirstWaitEndsTwoWaits",
     {},
     {Messages("H"), Type(kUp), Messages("HAH"), Type("a"), ExitStatus(0),
      ScreenText(drawn({kHandlerMessage, kAnnouncement, kHandlerMessage}))}},
    // The handler runs on the console's own thread while main still waits for its key; it leaves
    // the default behind, so the raise that follows ends the process with 3.
    {"AnInterruptWhileMainWaitsRunsTheHandlerAndTheRaiseEndsWithThree",
     {},
     {Messages("H"), Type("a"), Messages("HA"), Interrupt(), Messages("HAH"), Type("b"),
      ExitStatus(3), ScreenText(drawn({kHandlerMessage, kAnnouncement, kHandlerMessage}))}},
    // An interrupt during the direct call's wait: the handler on the console's thread takes its
    // turn in the waits, so one key more than on the ordinary path comes before the raise ends
    // with 3; the Idle before it is main's own wait.
    {"AnInterruptAtTheFirstWaitTakesItsTurnInTheWaits",
     {},
     {Messages("H"), Interrupt(), Messages("HH"), Type("a"), Messages("HHA"), Type("b"), Idle(),
      Type("c"), ExitStatus(3),
      ScreenText(drawn({kHandlerMessage, kHandlerMessage, kAnnouncement}))}},
};

void PrintTo(const WineCase& c, std::ostream* out) {
  *out << c.name;
}

class WineRun : public ::testing::TestWithParam<WineCase> {};

TEST_P(WineRun, GoesAsTheStepsSay) {
  WineSession session(GetParam().options);
  EXPECT_TRUE(play(session, GetParam().steps));
}

INSTANTIATE_TEST_SUITE_P(Cases, WineRun, ::testing::ValuesIn(kCases), test_tables::CaseName());

}  // namespace
}  // namespace wine_test
