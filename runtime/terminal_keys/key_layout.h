// The keys of the keyboard's main block on the US layout, as the console reports them: which key
// types a character, and which character a key reports with the modifiers held.
#pragma once

#include <cstdint>

namespace rt::terminal_keys {

struct TypedKey {
  std::uint8_t scan;        // the PC scan code
  std::uint32_t modifiers;  // the Modifier bits the character needs: Shift, Ctrl or both
};

// The key that types `character` (below 128). NUL is Ctrl+Space, the most pressed of the keys
// that terminals send it for (Ctrl+Space, Ctrl+2, Ctrl+@); DEL is the Backspace key, which
// terminals send it for.
TypedKey key_typing(std::uint8_t character);

// The character the console reports for the main-block key `scan` with `modifiers`: the shifted
// character with Shift, the control character with Ctrl, and 0 where there is none (Ctrl with a
// digit, Ctrl+Tab). Alt does not change it: the console reports Alt+A with the character of A.
std::uint8_t character_of(unsigned scan, std::uint32_t modifiers);

}  // namespace rt::terminal_keys
