// The screen model the end-to-end tests read Wine's console through.
#include "screen.h"

#include <gtest/gtest.h>

namespace wine_test {
namespace {

TEST(ScreenTest, ShowsTheVisibleTextWhateverDrewIt) {
  const struct {
    const char* name;
    std::string_view bytes;
    std::string_view text;
  } cases[] = {
      {"lines", "ab\r\ncd\r\n", "ab\ncd"},
      {"a carriage return overwrites", "abc\rX", "Xbc"},
      {"blanks at the end and empty lines at the end are not seen", "ab  \r\n\r\n\r\n", "ab"},
      {"erasing to the end of the line", "abcdef\r\x1b[3C\x1b[K", "abc"},
      {"erasing the whole line", "abc\x1b[2K", ""},
      {"cursor position, one-based", "\x1b[2;3Hx\x1b[1;1Hy", "y\n  x"},
      {"clearing the screen", "abc\r\ndef\x1b[2J\x1b[Hz", "z"},
      {"modes, colours and titles draw nothing",
       "\x1b[?25la\x1b[1mb\x1b]0;title\x07"
       "c",
       "abc"},
      {"bytes of a UTF-8 character pass", "\xC3\xA4", "\xC3\xA4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    for (const char byte : c.bytes) screen.feed({&byte, 1});
    EXPECT_EQ(screen.text(), c.text);
  }
}

}  // namespace
}  // namespace wine_test
