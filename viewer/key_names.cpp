// Names for the codes of key presses. A character is named by itself, a control character by the
// Ctrl key press that types it (and by its own key where it has one), and a pair of codes by the
// key and the modifier that the extended-key table gives those codes to.
#include "key_names.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "extended_keys.h"
#include "key_event.h"

namespace viewer {
namespace {

constexpr unsigned kLastScanCode = 88;
using ScanNames = std::array<const char*, kLastScanCode + 1>;

// The cursor keys, which the separate cursor block and the numeric keypad share by scan code.
struct CursorKey {
  unsigned scan;
  const char* in_block;
  const char* on_keypad;
};

constexpr CursorKey kCursorKeys[] = {
    {71, "Home", "Keypad Home"},       {72, "Up", "Keypad Up"},
    {73, "Page Up", "Keypad Page Up"}, {75, "Left", "Keypad Left"},
    {77, "Right", "Keypad Right"},     {79, "End", "Keypad End"},
    {80, "Down", "Keypad Down"},       {81, "Page Down", "Keypad Page Down"},
    {82, "Insert", "Keypad Insert"},   {83, "Delete", "Keypad Delete"},
};

// The keys of the main block and the numeric keypad that have extended codes, by scan code. The
// keypad's keys are named by what they do without Num Lock, which is when they have codes.
constexpr ScanNames main_names() {
  ScanNames names{};
  constexpr const char* kDigitRow[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="};
  constexpr const char* kLetterRows[] = {"Q", "W", "E", "R",     "T",     "Y", "U", "I", "O",
                                         "P", "[", "]", nullptr, nullptr, "A", "S", "D", "F",
                                         "G", "H", "J", "K",     "L",     ";", "'", "`"};
  constexpr const char* kBottomRow[] = {"Z", "X", "C", "V", "B", "N", "M", ",", ".", "/"};
  names[1] = "Esc";
  for (unsigned i = 0; i < 12; ++i) names[2 + i] = kDigitRow[i];
  names[14] = "Backspace";
  names[15] = "Tab";
  for (unsigned i = 0; i < 26; ++i) names[16 + i] = kLetterRows[i];
  names[28] = "Enter";
  for (unsigned i = 0; i < 10; ++i) names[44 + i] = kBottomRow[i];
  constexpr const char* kFunctionKeys[] = {"F1", "F2", "F3", "F4", "F5",
                                           "F6", "F7", "F8", "F9", "F10"};
  for (unsigned i = 0; i < 10; ++i) names[59 + i] = kFunctionKeys[i];
  for (const CursorKey& key : kCursorKeys) names[key.scan] = key.on_keypad;
  names[87] = "F11";
  names[88] = "F12";
  return names;
}

// The enhanced keys: the separate cursor block, keypad Enter and keypad /.
constexpr ScanNames enhanced_names() {
  ScanNames names{};
  names[28] = "Keypad Enter";
  names[53] = "Keypad /";
  for (const CursorKey& key : kCursorKeys) names[key.scan] = key.in_block;
  return names;
}

constexpr ScanNames kMainNames = main_names();
constexpr ScanNames kEnhancedNames = enhanced_names();

// The first key press, in this order, that yields the pair: without a modifier, then with Shift,
// Ctrl and Alt; the cursor block before the keypad.
std::string extended_name(int lead, int second) {
  const struct {
    std::uint32_t modifiers;
    const char* prefix;
  } kModifiers[] = {
      {0, ""}, {rt::kShift, "Shift+"}, {rt::kLeftCtrl, "Ctrl+"}, {rt::kLeftAlt, "Alt+"}};
  for (const auto& modifier : kModifiers) {
    for (const bool enhanced : {true, false}) {
      const ScanNames& names = enhanced ? kEnhancedNames : kMainNames;
      for (unsigned scan = 0; scan <= kLastScanCode; ++scan) {
        const auto codes = rt::extended_key(scan, modifier.modifiers, enhanced);
        if (names[scan] != nullptr && codes && codes->lead == lead && codes->second == second) {
          return std::string(modifier.prefix) + names[scan];
        }
      }
    }
  }
  return {};
}

// `character`, of the Basic Multilingual Plane as every code page's characters are, in UTF-8.
std::string utf8(char32_t character) {
  std::string text;
  if (character < 0x80) {
    text += static_cast<char>(character);
  } else if (character < 0x800) {
    text += static_cast<char>(0xC0 | character >> 6);
    text += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | character >> 12);
    text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (character & 0x3F));
  }
  return text;
}

// A character above 127: itself, or its code point where it shows nothing (a C1 control, the
// no-break space, the soft hyphen).
std::string page_character_name(char32_t character) {
  if (character > 0xA0 && character != 0xAD) return utf8(character);
  char name[8];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
  return name;
}

std::string character_name(int code, const rt::CodePage& page) {
  switch (code) {
    case 8:
      return "Backspace (or Ctrl+H)";
    case 9:
      return "Tab (or Ctrl+I)";
    case 10:
      return "Ctrl+Enter (or Ctrl+J)";
    case 13:
      return "Enter (or Ctrl+M)";
    case 27:
      return "Esc (or Ctrl+[)";
    case 28:
      return "Ctrl+\\";
    case 29:
      return "Ctrl+]";
    case 30:
      return "Ctrl+^";
    case 31:
      return "Ctrl+_";
    case 32:
      return "Space";
    case 127:
      return "Ctrl+Backspace";
    default:
      break;
  }
  if (code >= 1 && code <= 26) return std::string("Ctrl+") + static_cast<char>('A' + code - 1);
  if (code > 32 && code < 127) return std::string(1, static_cast<char>(code));
  return page_character_name(rt::from_code_page(static_cast<std::uint8_t>(code), page));
}

}  // namespace

std::string key_name(std::span<const int> codes, const rt::CodePage& page) {
  if (codes.size() == 1 && codes[0] >= 1 && codes[0] <= 255) return character_name(codes[0], page);
  if (codes.size() == 2 && (codes[0] == 0 || codes[0] == 224)) {
    return extended_name(codes[0], codes[1]);
  }
  return {};
}

}  // namespace viewer
