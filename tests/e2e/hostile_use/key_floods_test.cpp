// Far more keys than a person types, into the key-code viewer: a paste of 10 MB, as fast as the
// terminal takes it, and 100,000 presses one after the other. Every key reaches a wait as it was
// typed and in order, each gives its line, nothing of it is echoed, and the viewer ends by Ctrl+D
// with the terminal as it was.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "messages.h"
#include "patience.h"
#include "process_inspection.h"
#include "program_run.h"

namespace e2e {
namespace {

constexpr std::string_view kBanner =
    "Press keys to see their codes, as the PC console reports them. Ctrl+D ends.\r\n";
constexpr std::string_view kEnd = "\x04";
constexpr std::string_view kEndLine = "4  Ctrl+D\r\n";

// A key as typed and the line the viewer shows for it.
struct Key {
  std::string_view bytes;
  std::string_view line;
};

// Keys of the longest sequences, each read a byte at a time as any key is, so that 10 MB of them
// are few enough keys for a suite's time.
constexpr Key kLongKeys[] = {
    {"\x1b[27;5;127~", "127  Ctrl+Backspace\r\n"},
    {"\x1b[27;5;13~", "10  Ctrl+Enter (or Ctrl+J)\r\n"},
    {"\x1b[15;5~", "0 98  Ctrl+F5\r\n"},
    {"\x1b[27;5;9~", "0 148  Ctrl+Tab\r\n"},
    {"\x1b[27;3;13~", "13  Enter (or Ctrl+M)\r\n"},
    {"\x1b[24;5~", "224 138  Ctrl+F12\r\n"},
    {"\x1b[27;5;32~", "32  Space\r\n"},
    {"\x1b[1;5C", "224 116  Ctrl+Right\r\n"},
};

// Characters, and what the terminal's ordinary mode would take for itself: Enter (which it would
// make a line feed), Backspace as DEL (which would erase the character before it), a line feed,
// Ctrl+S (flow control), Ctrl+V (literal next), Ctrl+O (discard); and the ESC of every sequence
// above, which it would echo as ^[.
constexpr Key kShortKeys[] = {
    {"\r", "13  Enter (or Ctrl+M)\r\n"},
    {"\x7f", "8  Backspace (or Ctrl+H)\r\n"},
    {"\n", "10  Ctrl+Enter (or Ctrl+J)\r\n"},
    {"\xc3\xa4", "132  \xc3\xa4\r\n"},
    {"\x13", "19  Ctrl+S\r\n"},
    {"\x16", "22  Ctrl+V\r\n"},
    {"\x0f", "15  Ctrl+O\r\n"},
    {"a", "97  a\r\n"},
};

// The keys of a paste, in the order of a round: each short one between two rounds of the long.
template <typename Visit>
void for_each_key_of_a_round(Visit visit) {
  for (const Key& short_key : kShortKeys) {
    visit(short_key);
    for (const Key& long_key : kLongKeys) visit(long_key);
  }
}

// Where `screen` first differs from `expected`, and how, for a failure message.
::testing::AssertionResult same_screen(std::string_view screen, std::string_view expected) {
  std::size_t same = 0;
  while (same < screen.size() && same < expected.size() && screen[same] == expected[same]) ++same;
  if (same == expected.size() && same == screen.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "from byte " << same << " of " << expected.size()
                                       << " the viewer showed " << escaped(screen.substr(same, 120))
                                       << "\n instead of " << escaped(expected.substr(same, 120));
}

TEST(KeyFlood, APasteOfTenMegabytes) {
  E2E_REQUIRES_PROC();
  constexpr std::size_t kPasteSize = 10 * 1024 * 1024;
  ProgramRun run;
  ASSERT_TRUE(run.shows(kBanner));
  ASSERT_TRUE(run.waits_quietly());

  std::string paste;
  std::string expected;
  while (paste.size() < kPasteSize) {
    for_each_key_of_a_round([&](const Key& key) {
      paste += key.bytes;
      expected += key.line;
    });
  }
  paste += kEnd;
  expected += kEndLine;

  // Typed as fast as the terminal takes it, the viewer's lines read meanwhile so that its writes
  // never block; the deadline is the driver's patience for every megabyte.
  PseudoTerminal& terminal = run.terminal();
  std::string_view rest = paste;
  std::string screen;
  screen.reserve(expected.size());
  const auto until = Clock::now() + kPatience * (kPasteSize >> 20);
  while (Clock::now() < until && (!rest.empty() || screen.size() < expected.size())) {
    rest.remove_prefix(terminal.type_some(rest));
    if (!terminal.read_available(screen)) break;
    if (!rest.empty()) {
      // The terminal's input holds more than the viewer reads meanwhile: the test tops it up and
      // takes the viewer's lines many at a time, rather than waking for each.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } else if (screen.size() < expected.size()) {
      terminal.wait_readable(-1, 100);
    }
  }
  EXPECT_TRUE(rest.empty()) << rest.size() << " bytes of the paste not taken";
  EXPECT_EQ(run.end(), exited(0));
  terminal.read_available(screen);
  EXPECT_TRUE(same_screen(screen, expected));
  EXPECT_TRUE(terminal.mode() == run.mode_before()) << describe(terminal.mode());
}

TEST(KeyFlood, AHundredThousandPressesEachAfterTheLineOfThePrevious) {
  E2E_REQUIRES_PROC();
  constexpr int kPresses = 100'000;
  ProgramRun run;
  ASSERT_TRUE(run.shows(kBanner));
  ASSERT_TRUE(run.waits_quietly());
  PseudoTerminal& keyboard = run.terminal();
  for (int press = 0; press < kPresses; ++press) {
    const std::size_t which = static_cast<std::size_t>(press) % (std::size(kShortKeys) * 2);
    const Key& key = which % 2 == 0 ? kShortKeys[which / 2] : kLongKeys[which / 2];
    keyboard.type(key.bytes);
    ASSERT_TRUE(run.shows(key.line)) << "press " << press + 1;
  }
  keyboard.type(kEnd);
  ASSERT_TRUE(run.shows(kEndLine));
  EXPECT_EQ(run.end(), exited(0));
  EXPECT_TRUE(same_screen(run.screen(), ""));
  EXPECT_TRUE(keyboard.mode() == run.mode_before()) << describe(keyboard.mode());
}

}  // namespace
}  // namespace e2e
