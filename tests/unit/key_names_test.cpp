#include "key_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace viewer {
namespace {

struct Case {
  std::vector<int> codes;
  std::string name;
};

TEST(KeyNamesTest, CharactersAndControlCharactersByTheirKeys) {
  const Case cases[] = {
      {{97}, "a"},
      {{65}, "A"},
      {{126}, "~"},
      {{32}, "Space"},
      {{1}, "Ctrl+A"},
      {{3}, "Ctrl+C"},
      {{26}, "Ctrl+Z"},
      {{8}, "Backspace (or Ctrl+H)"},
      {{9}, "Tab (or Ctrl+I)"},
      {{10}, "Ctrl+Enter (or Ctrl+J)"},
      {{13}, "Enter (or Ctrl+M)"},
      {{27}, "Esc (or Ctrl+[)"},
      {{28}, "Ctrl+\\"},
      {{31}, "Ctrl+_"},
      {{127}, "Ctrl+Backspace"},
      {{224}, "U+00E0"},  // a character 224, not a lead code
      {{255}, "U+00FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_name(c.codes), c.name) << c.codes[0];
}

TEST(KeyNamesTest, ExtendedCodesByTheKeyAndTheModifierThatYieldThem) {
  const Case cases[] = {
      {{224, 72}, "Up"},  // Shift+Up yields the same: the key alone is named
      {{224, 141}, "Ctrl+Up"},
      {{0, 152}, "Alt+Up"},
      {{0, 72}, "Keypad Up"},
      {{0, 141}, "Ctrl+Keypad Up"},
      {{224, 71}, "Home"},
      {{224, 73}, "Page Up"},
      {{224, 81}, "Page Down"},
      {{224, 82}, "Insert"},
      {{224, 83}, "Delete"},
      {{224, 147}, "Ctrl+Delete"},
      {{0, 163}, "Alt+Delete"},
      {{0, 83}, "Keypad Delete"},
      {{0, 59}, "F1"},
      {{0, 84}, "Shift+F1"},
      {{0, 94}, "Ctrl+F1"},
      {{0, 104}, "Alt+F1"},
      {{0, 68}, "F10"},
      {{0, 113}, "Alt+F10"},
      {{224, 133}, "F11"},
      {{224, 136}, "Shift+F12"},
      {{224, 140}, "Alt+F12"},
      {{0, 15}, "Shift+Tab"},
      {{0, 148}, "Ctrl+Tab"},
      {{0, 165}, "Alt+Tab"},
      {{0, 3}, "Ctrl+2"},
      {{0, 30}, "Alt+A"},
      {{0, 16}, "Alt+Q"},
      {{0, 50}, "Alt+M"},
      {{0, 120}, "Alt+1"},
      {{0, 131}, "Alt+="},
      {{0, 1}, "Alt+Esc"},
      {{0, 14}, "Alt+Backspace"},
      {{0, 28}, "Alt+Enter"},
      {{0, 166}, "Alt+Keypad Enter"},
      {{0, 164}, "Alt+Keypad /"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_name(c.codes), c.name) << c.codes[0] << " " << c.codes[1];
  }
}

TEST(KeyNamesTest, CodesNoKeyYieldsHaveNoName) {
  const std::vector<int> cases[] = {{},       {0},      {256},   {224, 1},
                                    {0, 200}, {97, 98}, {1, 59}, {0, 59, 1}};
  for (const auto& codes : cases) EXPECT_EQ(key_name(codes), "");
}

}  // namespace
}  // namespace viewer
