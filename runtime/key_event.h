// One input event as the console reports it, the form both input backends deliver.
#pragma once

#include <cstdint>

namespace rt {

// Modifier state bits, with the console's own values so that its state word passes unchanged.
enum Modifier : std::uint32_t {
  kRightAlt = 0x01,
  kLeftAlt = 0x02,
  kRightCtrl = 0x04,
  kLeftCtrl = 0x08,
  kShift = 0x10,
  kNumLock = 0x20,
  kScrollLock = 0x40,
  kCapsLock = 0x80,
};

// Either Ctrl key and either Alt key: what a key reports depends on whether one is held, not which.
inline constexpr std::uint32_t kAnyCtrl = kLeftCtrl | kRightCtrl;
inline constexpr std::uint32_t kAnyAlt = kLeftAlt | kRightAlt;

struct KeyEvent {
  bool down = false;            // a key-down of the keyboard; false for key-ups and other events
  std::uint8_t character = 0;   // the 8-bit character, 0 when the key has none
  std::uint16_t scan_code = 0;  // the PC keyboard's scan code
  std::uint32_t modifiers = 0;  // Modifier bits
  bool enhanced = false;        // one of the separate cursor block, keypad Enter or keypad /
  // A character beyond ASCII that the console input gives as Unicode, which the runtime turns into
  // `character` in the input code page; 0 when the input gives `character` itself.
  char32_t unicode = 0;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace rt
