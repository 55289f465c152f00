// The PC keyboard's extended key codes: what a key without a character yields.
#pragma once

#include <cstdint>
#include <optional>

namespace rt {

struct ExtendedCode {
  std::uint8_t lead;    // 0 or 224
  std::uint8_t second;  // never 0

  friend bool operator==(const ExtendedCode&, const ExtendedCode&) = default;
};

// Looks up a key by its scan code, its modifier state (Modifier bits; Alt counts before Ctrl, Ctrl
// before Shift, the lock keys not at all) and its enhanced flag. Yields nothing for a key that has
// no extended codes: a modifier or lock key alone, or any key outside the table.
std::optional<ExtendedCode> extended_key(unsigned scan_code, std::uint32_t modifiers,
                                         bool enhanced);

}  // namespace rt
