// What arrives between two waits of the key-code viewer. A paste far larger than the terminal's
// input buffer, with every kind of byte that a terminal's ordinary mode would echo, edit or
// translate: every key of it reaches a wait as it was pasted and in order, and nothing of it
// appears on the screen. The interrupt character outside a wait: the console's interrupt event,
// which ends the viewer, since it has no handler for it.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "patience.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

// The viewer's first line on the terminal.
constexpr std::string_view kBanner =
    "Press keys to see their codes, as the PC console reports them. Ctrl+D ends.\r\n";

// A key as pasted and the line the viewer shows for it.
struct PastedKey {
  std::string_view bytes;
  std::string_view line;
};

// Characters, and what the ordinary mode takes for itself: Enter (which it would make a line feed),
// Backspace as DEL (which would erase the character before it), a line feed, Ctrl+S (flow
// control), Ctrl+V (literal next), Ctrl+O (discard), and escape sequences, whose ESC it would echo
// as ^[.
constexpr PastedKey kKeys[] = {
    {"a", "97  a\r\n"},
    {"Z", "90  Z\r\n"},
    {"\r", "13  Enter (or Ctrl+M)\r\n"},
    {"\x7f", "8  Backspace (or Ctrl+H)\r\n"},
    {"\x1b[A", "224 72  Up\r\n"},
    {"\xc3\xa4", "132  \xc3\xa4\r\n"},
    {"\t", "9  Tab (or Ctrl+I)\r\n"},
    {"\n", "10  Ctrl+Enter (or Ctrl+J)\r\n"},
    {"\x1bOP", "0 59  F1\r\n"},
    {"\x1b[15~", "0 63  F5\r\n"},
    {"\x13", "19  Ctrl+S\r\n"},
    {"\x16", "22  Ctrl+V\r\n"},
    {"\x0f", "15  Ctrl+O\r\n"},
    {" ", "32  Space\r\n"},
    {"\x1b[1;5C", "224 116  Ctrl+Right\r\n"},
};

constexpr std::size_t kLeastPaste = 100 * 1024;

TEST(Paste, EveryKeyReachesTheWaitsInOrderAndNothingIsEchoed) {
  E2E_REQUIRES_PROC();
  ProgramRun run;
  ASSERT_TRUE(run.shows(kBanner));
  ASSERT_TRUE(run.waits_quietly());

  std::string paste;
  std::string expected;
  while (paste.size() < kLeastPaste) {
    for (const PastedKey& key : kKeys) {
      paste += key.bytes;
      expected += key.line;
    }
  }
  paste += "\x04";  // Ctrl+D, which ends the viewer
  expected += "4  Ctrl+D\r\n";

  // Typed as a terminal emulator pastes, as fast as the terminal takes it, while the viewer's lines
  // are read so that its writes never block.
  PseudoTerminal& terminal = run.terminal();
  std::string_view rest = paste;
  std::string screen;
  const auto until = deadline();
  while (Clock::now() < until && (!rest.empty() || screen.size() < expected.size())) {
    rest.remove_prefix(terminal.type_some(rest));
    if (!terminal.read_available(screen)) break;
    if (screen.size() < expected.size()) terminal.wait_readable(-1, rest.empty() ? 100 : 10);
  }
  EXPECT_TRUE(rest.empty()) << rest.size() << " bytes of the paste not taken";
  EXPECT_EQ(run.end(), exited(0));
  terminal.read_available(screen);
  // The first difference, rather than two screens of a megabyte each.
  std::size_t same = 0;
  while (same < screen.size() && same < expected.size() && screen[same] == expected[same]) ++same;
  EXPECT_EQ(same, expected.size())
      << "from byte " << same << " the viewer showed "
      << escaped(std::string_view(screen).substr(same, 120)) << "\n instead of "
      << escaped(std::string_view(expected).substr(same, 120));
  EXPECT_EQ(screen.size(), expected.size());
  EXPECT_TRUE(terminal.mode() == run.mode_before()) << describe(terminal.mode());
}

// The viewer's output stopped, as by Ctrl+S where flow control is on: its next line blocks it
// between two waits.
Step StopOutput() {
  return test_tables::action<ProgramRun>("StopOutput",
                                         [](ProgramRun& run) { run.terminal().stop_output(); });
}

// A signal character typed, which the terminal takes for itself and the program never reads.
Step TypeSignalCharacter(char c) {
  return test_tables::action<ProgramRun>("TypeSignalCharacter", [c](ProgramRun& run) {
    run.terminal().type(std::string_view(&c, 1));
  });
}

struct InterruptCase {
  const char* name;
  std::vector<Step> steps;  // to the moment between two waits, the viewer blocked in its write
  bool foreground_job;

  friend void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }
};

const InterruptCase kInterruptCases[] = {
    {"AfterAKey", {Show(kBanner), WaitQuietly(), StopOutput(), Type("a"), Settle()}, false},
    // The stop sets the mode from before back; the continue switches in the mode between waits,
    // not a wait's, since no wait is under way.
    {"AfterAStopAndContinue",
     {Show(kBanner), WaitQuietly(), StopOutput(), Type("a"), Settle(), Stop(SIGTSTP),
      StoppedInModeBefore(), Resume(), Settle()},
     true},
};

class InterruptCharacterBetweenWaits : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptCharacterBetweenWaits, IsTheInterruptEvent) {
  E2E_REQUIRES_PROC();
  // Without NOFLSH the interrupt would also discard what the terminal holds of the viewer's output.
  ProgramRun run({.foreground_job = GetParam().foreground_job,
                  .adjust_mode = [](termios& mode) { mode.c_lflag |= NOFLSH; }});
  ASSERT_TRUE(play(run, GetParam().steps));
  ASSERT_TRUE(play(run, {TypeSignalCharacter('\x03')}));
  const auto end = run.end();
  EXPECT_EQ(end, killed_by(SIGINT));
  EXPECT_TRUE(run.terminal().mode() == run.mode_before()) << describe(run.terminal().mode());
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptCharacterBetweenWaits,
                         ::testing::ValuesIn(kInterruptCases), test_tables::CaseName());

}  // namespace
}  // namespace e2e
