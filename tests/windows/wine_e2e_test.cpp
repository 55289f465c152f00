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

// The low byte of STATUS_CONTROL_C_EXIT, 0xC000013A, the status of an end by the console: Wine
// gives the host the low byte of a Windows exit status.
constexpr int kControlExit = 0x3A;

struct WineCase {
  std::string name;
  SessionOptions options;
  std::vector<Step> steps;
};

// With the output to a file, the screen shows nothing: the program is at its wait `wait` (1 to 3)
// after a key at each wait before it.
std::vector<Step> at_wait(int wait) {
  std::vector<Step> steps = {Idle()};
  for (int i = 1; i < wait; ++i) {
    steps.push_back(Type("a"));
    steps.push_back(Idle());
  }
  return steps;
}

std::vector<Step> then(std::vector<Step> steps, std::initializer_list<Step> more) {
  steps.insert(steps.end(), more);
  return steps;
}

std::vector<WineCase> cases() {
  std::vector<WineCase> all = {
      // Without a console every wait yields at once, and the file gets the whole run at the exit.
      {"WithoutAConsoleRunsThroughAndWritesTheMessagesAtTheExit",
       {.console = false},
       {ExitStatus(0), FileSize(125), FileOutput(ordinary_run_bytes()), Errors("")}},
      {"AFileGetsNothingWhileTheProgramWaitsAndAllAtTheOrdinaryExit",
       {.console = true, .output_to_file = true},
       {Idle(), FileOutput(""), Type("a"), Idle(), FileOutput(""), Type("b"), Idle(),
        FileOutput(""), Type("c"), ExitStatus(0), FileOutput(ordinary_run_bytes()),
        ScreenText("")}},
      {"AQuickExitLeavesTheFileEmpty",
       {.console = true, .output_to_file = true},
       {Idle(), Type("a"), Idle(), Interrupt(), Idle(), Type("b"), ExitStatus(3), FileOutput("")}},
      {"AnOrdinaryRunWithLetters", {}, ordinary_run("a", "b", "c")},
      // A terminal without an interrupt character hands Ctrl+C to Wine's console as a key, as a
      // console window does: it ends the wait, and no handler runs.
      {"WithTheInterruptCharacterOffCtrlCIsAKeyAtEachWait",
       {.interrupt_character = false},
       ordinary_run(kCtrlC, kCtrlC, kCtrlC)},
      {"AnOrdinaryRunWithEnterSpaceAndAnEightBitCharacter",
       {},
       ordinary_run("\r", " ", "\xC3\xA4")},
      // A cursor key yields two codes: the second ends the wait after the announcement at once.
      {"UpAtTheFirstWaitEndsTwoWaits",
       {},
       {Messages("H"), Type(kUp), Messages("HAH"), Type("a"), ExitStatus(0),
        ScreenText(drawn({kHandlerMessage, kAnnouncement, kHandlerMessage}))}},
  };
  // Ctrl+C at a wait reaches Wine as SIGINT, from the terminal's interrupt character, and Wine
  // makes it the console's interrupt event, as it does kill -INT: under Wine, Ctrl+C is no key.
  const struct {
    const char* name;
    Step interrupt;
  } interrupts[] = {{"CtrlC", Type(kCtrlC)}, {"KillInt", Interrupt()}};
  for (const auto& [name, interrupt] : interrupts) {
    const std::string prefix = name;
    // The handler runs on the console's own thread while main still waits for its key; it leaves
    // the default behind, so the raise that follows ends the process with 3.
    all.push_back(
        {prefix + "WhileMainWaitsRunsTheHandlerAndTheRaiseEndsWithThree",
         {},
         {Messages("H"), Type("a"), Messages("HA"), interrupt, Messages("HAH"), Type("b"),
          ExitStatus(3), ScreenText(drawn({kHandlerMessage, kAnnouncement, kHandlerMessage}))}});
    // At the direct call's wait: the handler on the console's thread takes its turn in the waits,
    // so one key more than on the ordinary path comes before the raise ends with 3; the Idle before
    // it is main's own wait.
    all.push_back({prefix + "AtTheFirstWaitTakesItsTurnInTheWaits",
                   {},
                   {Messages("H"), interrupt, Messages("HH"), Type("a"), Messages("HHA"), Type("b"),
                    Idle(), Type("c"), ExitStatus(3),
                    ScreenText(drawn({kHandlerMessage, kHandlerMessage, kAnnouncement}))}});
    // At the last wait the handler is the default: the console's end, with its status (Wine's own
    // handling would end with 0) and nothing written.
    all.push_back({prefix + "AtTheLastWaitFindsTheDefaultAndTheConsoleEndsTheProgram",
                   {.output_to_file = true},
                   then(at_wait(3), {interrupt, ExitStatus(kControlExit), FileOutput("")})});
  }
  // Ctrl+\ and kill -QUIT: Wine ends the process at once with 0, by its own handling of the
  // signal: the program hears of no event and writes nothing.
  const struct {
    const char* name;
    Step quit;
  } quits[] = {{"CtrlBackslash", Type("\x1c")}, {"KillQuit", Quit()}};
  for (const auto& [name, quit] : quits) {
    for (const int wait : {1, 2, 3}) {
      all.push_back({std::string(name) + "AtWait" + std::to_string(wait) + "EndsWithZeroAndNothing",
                     {.output_to_file = true},
                     then(at_wait(wait), {quit, ExitStatus(0), FileOutput("")})});
    }
  }
  return all;
}

void PrintTo(const WineCase& c, std::ostream* out) {
  *out << c.name;
}

class WineRun : public ::testing::TestWithParam<WineCase> {};

TEST_P(WineRun, GoesAsTheStepsSay) {
  WineSession session(GetParam().options);
  EXPECT_TRUE(play(session, GetParam().steps));
}

INSTANTIATE_TEST_SUITE_P(Cases, WineRun, ::testing::ValuesIn(cases()), test_tables::CaseName());

}  // namespace
}  // namespace wine_test
