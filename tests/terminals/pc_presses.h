// The key presses the suite makes in each terminal, each as the X key it presses and the key of the
// PC keyboard that it is, with the codes the PC console reports for that press.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace terminals {

using Codes = std::vector<int>;

// A key of the PC keyboard: its scan code, and whether it is one of the enhanced keys (the
// separate cursor block, keypad Enter, keypad /, the right Ctrl and Alt, the Windows and Menu
// keys).
struct PcKey {
  std::uint8_t scan;
  bool enhanced;
};

struct Press {
  std::string label;        // the key press in words, e.g. "Ctrl+F5"; unique
  PcKey key;                // the key pressed
  std::uint32_t modifiers;  // the Modifier bits held with it
  bool alone;               // a modifier or lock key pressed and released on its own
  bool num_lock;            // whether Num Lock is on during the press
  Codes pc_codes;           // what the PC console reports for the press
  std::string xdotool_key;  // the press for xdotool: modifiers and the X key code, e.g. "ctrl+67"
};

// Every press of the suite, in the order the suite makes them. Num Lock is off at the start; the
// presses of Num Lock alone switch it. The last press is Ctrl+D, which ends the viewer.
const std::vector<Press>& presses();

// The codes the PC console reports for `key` pressed with `modifiers` while Num Lock is on or off.
Codes pc_codes(PcKey key, std::uint32_t modifiers, bool num_lock);

// The X key code of a PC key, as the X server's evdev key codes number them.
unsigned x_keycode(PcKey key);

}  // namespace terminals
