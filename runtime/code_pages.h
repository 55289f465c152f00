// The console's input code pages: which 8-bit code each page gives a Unicode character, as tables.
// Pure: a conversion is a function of the character and the page alone.
#pragma once

#include <array>
#include <cstdint>

#include "key_event.h"

namespace rt {

// A single-byte code page. Its codes 0 to 127 are ASCII; `upper` holds the characters of the
// codes 128 to 255.
struct CodePage {
  unsigned number;
  std::array<char16_t, 128> upper;
};

// The page the console's input starts in where the runtime converts the characters itself: the
// Western European console's.
inline constexpr unsigned kDefaultInputCodePage = 850;

// The page numbered `number` (437, 850 or 1252), or nullptr for a page the runtime does not have.
const CodePage* find_code_page(unsigned number);

// The code of `character` in `page`; "?" where the page has no code for it.
std::uint8_t to_code_page(char32_t character, const CodePage& page);

// The character of `code` in `page`.
char32_t from_code_page(std::uint8_t code, const CodePage& page);

// The character code `event` reports in `page`: a character the console input gave as Unicode,
// converted; any other as it came.
std::uint8_t character_in(const KeyEvent& event, const CodePage& page);

}  // namespace rt
