// The PC keyboard's extended key codes as one table: for each key the codes it yields without a
// modifier, with Shift, with Ctrl and with Alt. Keys of the main block and the numeric keypad are
// found by scan code; the separate cursor block, keypad Enter and keypad / by scan code among the
// enhanced keys, since they share their scan codes with keys of the keypad and the main block.
#include "extended_keys.h"

#include <array>

#include "key_event.h"

namespace rt {
namespace {

struct KeyCodes {
  ExtendedCode plain, shift, ctrl, alt;  // a second code of 0: the key yields nothing so
};

constexpr unsigned kLastScanCode = 88;
using Table = std::array<KeyCodes, kLastScanCode + 1>;

constexpr std::uint8_t code(unsigned value) {
  return static_cast<std::uint8_t>(value);
}

constexpr ExtendedCode lead0(unsigned second) {
  return {0, code(second)};
}
constexpr ExtendedCode lead224(unsigned second) {
  return {224, code(second)};
}

// The cursor and editing keys (Home, Up, Page Up, Left, Right, End, Down, Page Down, Insert,
// Delete) by scan code, with the second code each yields with Ctrl.
struct CursorKey {
  unsigned scan;
  unsigned with_ctrl;
};
constexpr CursorKey kCursorKeys[] = {
    {71, 119}, {72, 141}, {73, 132}, {75, 115}, {77, 116},
    {79, 117}, {80, 145}, {81, 118}, {82, 146}, {83, 147},
};

constexpr Table main_keys() {
  Table keys{};
  // Alt with Esc, Backspace, Enter, the letter keys and the punctuation keys but the backslash key
  // yields 0 and the key's scan code.
  for (unsigned scan : {1U, 14U, 26U, 27U, 28U, 39U, 40U, 41U, 51U, 52U, 53U}) {
    keys[scan].alt = lead0(scan);
  }
  for (unsigned scan = 16; scan <= 25; ++scan) keys[scan].alt = lead0(scan);  // Q to P
  for (unsigned scan = 30; scan <= 38; ++scan) keys[scan].alt = lead0(scan);  // A to L
  for (unsigned scan = 44; scan <= 50; ++scan) keys[scan].alt = lead0(scan);  // Z to M
  // The digit row, 1 to 0, - and =: Alt gives 120 to 131; Ctrl gives a code to the 2 key only.
  for (unsigned scan = 2; scan <= 13; ++scan) keys[scan].alt = lead0(scan + 118);
  keys[3].ctrl = lead0(3);
  // Tab has codes with every modifier, and none without (it has its character then).
  keys[15] = {{}, lead0(15), lead0(148), lead0(165)};
  // F1 to F10.
  for (unsigned scan = 59; scan <= 68; ++scan) {
    keys[scan] = {lead0(scan), lead0(scan + 25), lead0(scan + 35), lead0(scan + 45)};
  }
  // F11 and F12 lead with 224 whatever the modifier.
  keys[87] = {lead224(133), lead224(135), lead224(137), lead224(139)};
  keys[88] = {lead224(134), lead224(136), lead224(138), lead224(140)};
  // The keypad's cursor keys, when they come without a character (Num Lock off): alone and with
  // Ctrl only; with Shift or Alt they yield nothing.
  for (const auto& key : kCursorKeys) {
    keys[key.scan].plain = lead0(key.scan);
    keys[key.scan].ctrl = lead0(key.with_ctrl);
  }
  return keys;
}

constexpr Table enhanced_keys() {
  Table keys{};
  // The separate cursor block leads with 224, but with Alt, where it leads with 0.
  for (const auto& key : kCursorKeys) {
    keys[key.scan] = {lead224(key.scan), lead224(key.scan), lead224(key.with_ctrl),
                      lead0(key.scan + 80)};
  }
  keys[28].alt = lead0(166);  // keypad Enter
  keys[53].alt = lead0(164);  // keypad /
  return keys;
}

constexpr Table kMainKeys = main_keys();
constexpr Table kEnhancedKeys = enhanced_keys();

}  // namespace

std::optional<ExtendedCode> extended_key(unsigned scan_code, std::uint32_t modifiers,
                                         bool enhanced) {
  if (scan_code > kLastScanCode) return std::nullopt;
  const KeyCodes& key = (enhanced ? kEnhancedKeys : kMainKeys)[scan_code];
  const ExtendedCode& codes = (modifiers & kAnyAlt)    ? key.alt
                              : (modifiers & kAnyCtrl) ? key.ctrl
                              : (modifiers & kShift)   ? key.shift
                                                       : key.plain;
  if (codes.second == 0) return std::nullopt;
  return codes;
}

}  // namespace rt
