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

const rt::CodePage& page(unsigned number) {
  return *rt::find_code_page(number);
}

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
  };
  for (const auto& c : cases) EXPECT_EQ(key_name(c.codes, page(850)), c.name) << c.codes[0];
}

// Above 127, the character of the code in the input code page, or its code point where it shows
// nothing.
TEST(KeyNamesTest, CharactersAboveAsciiByTheirCharacterInTheCodePage) {
  const struct {
    unsigned page;
    int code;
    std::string name;
  } cases[] = {
      {850, 132, "\u00e4"},                          // ä
      {850, 225, "\u00df"},                          // ß
      {850, 224, "\u00d3"},                          // a character 224, not a lead code
      {850, 213, "\u0131"},                          // ı
      {850, 219, "\u2588"},                          // █
      {850, 240, "U+00AD"},                          // the soft hyphen
      {850, 255, "U+00A0"},                          // the no-break space
      {437, 132, "\u00e4"},  {437, 224, "\u03b1"},   // α
      {437, 158, "\u20a7"},                          // ₧
      {1252, 228, "\u00e4"}, {1252, 128, "\u20ac"},  // €
      {1252, 129, "U+0081"},  // the C1 control where the page has no character of its own
      {1252, 255, "\u00ff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_name(std::vector<int>{c.code}, page(c.page)), c.name) << c.page << " " << c.code;
  }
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
    EXPECT_EQ(key_name(c.codes, page(850)), c.name) << c.codes[0] << " " << c.codes[1];
  }
}

TEST(KeyNamesTest, CodesNoKeyYieldsHaveNoName) {
  const std::vector<int> cases[] = {{},       {0},      {256},   {224, 1},
                                    {0, 200}, {97, 98}, {1, 59}, {0, 59, 1}};
  for (const auto& codes : cases) EXPECT_EQ(key_name(codes, page(850)), "");
}

}  // namespace
}  // namespace viewer
