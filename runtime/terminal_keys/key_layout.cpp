#include "key_layout.h"

#include <array>
#include <string_view>

#include "../key_event.h"

namespace rt::terminal_keys {
namespace {

struct KeyCharacters {
  std::uint8_t plain, shift, ctrl, ctrl_shift;  // 0: none
};

constexpr unsigned kSpaceScan = 57;  // the last key of the main block that has a character
using Layout = std::array<KeyCharacters, kSpaceScan + 1>;

constexpr std::uint8_t ch(char c) {
  return static_cast<std::uint8_t>(c);
}

constexpr void put_row(Layout& keys, unsigned first_scan, std::string_view plain,
                       std::string_view shifted) {
  for (std::size_t i = 0; i < plain.size(); ++i) {
    keys[first_scan + i] = {ch(plain[i]), ch(shifted[i]), 0, 0};
  }
}

constexpr void put_letters(Layout& keys, unsigned first_scan, std::string_view letters) {
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const std::uint8_t letter = ch(letters[i]);
    const std::uint8_t control = letter & 0x1F;
    keys[first_scan + i] = {letter, static_cast<std::uint8_t>(letter - 'a' + 'A'), control,
                            control};
  }
}

constexpr Layout us_layout() {
  Layout keys{};
  keys[1] = {0x1B, 0x1B, 0x1B, 0x1B};  // Esc
  put_row(keys, 2, "1234567890-=", "!@#$%^&*()_+");
  keys[7].ctrl_shift = 0x1E;            // Ctrl+^
  keys[12].ctrl_shift = 0x1F;           // Ctrl+_
  keys[14] = {0x08, 0x08, 0x7F, 0x7F};  // Backspace
  keys[15] = {0x09, 0x09, 0, 0};        // Tab
  put_letters(keys, 16, "qwertyuiop");
  put_row(keys, 26, "[]", "{}");
  keys[26].ctrl = 0x1B;
  keys[27].ctrl = 0x1D;
  keys[28] = {0x0D, 0x0D, 0x0A, 0x0A};  // Enter
  put_letters(keys, 30, "asdfghjkl");
  put_row(keys, 39, ";'`", ":\"~");
  put_row(keys, 43, "\\", "|");
  keys[43].ctrl = 0x1C;
  put_letters(keys, 44, "zxcvbnm");
  put_row(keys, 51, ",./", "<>?");
  keys[kSpaceScan] = {0x20, 0x20, 0x20, 0x20};
  return keys;
}

constexpr Layout kLayout = us_layout();

// Every ASCII character by the first key that types it, trying each key alone first, then with
// Shift, with Ctrl and with both.
constexpr std::array<TypedKey, 128> typing_keys() {
  std::array<TypedKey, 128> typing{};
  std::array<bool, 128> found{};
  const std::uint32_t column_modifiers[] = {0, kShift, kLeftCtrl, kLeftCtrl | kShift};
  for (int column = 0; column < 4; ++column) {
    for (unsigned scan = 0; scan < kLayout.size(); ++scan) {
      const KeyCharacters& key = kLayout[scan];
      const std::uint8_t c = column == 0   ? key.plain
                             : column == 1 ? key.shift
                             : column == 2 ? key.ctrl
                                           : key.ctrl_shift;
      if (c == 0 || found[c]) continue;
      found[c] = true;
      typing[c] = {static_cast<std::uint8_t>(scan), column_modifiers[column]};
    }
  }
  typing[0x00] = {kSpaceScan, kLeftCtrl};
  typing[0x7F] = {14, 0};
  return typing;
}

constexpr std::array<TypedKey, 128> kTyping = typing_keys();

constexpr bool every_character_has_a_key() {
  for (unsigned c = 1; c < 128; ++c) {
    if (kTyping[c].scan == 0) return false;
  }
  return true;
}
static_assert(every_character_has_a_key());

}  // namespace

TypedKey key_typing(std::uint8_t character) {
  return kTyping[character & 0x7F];
}

std::uint8_t character_of(unsigned scan, std::uint32_t modifiers) {
  if (scan >= kLayout.size()) return 0;
  const KeyCharacters& key = kLayout[scan];
  const bool shift = modifiers & kShift;
  if (modifiers & kAnyCtrl) return shift ? key.ctrl_shift : key.ctrl;
  return shift ? key.shift : key.plain;
}

}  // namespace rt::terminal_keys
