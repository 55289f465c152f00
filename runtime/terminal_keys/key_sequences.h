// The escape sequences terminals send for keys, as rows that name the key of the PC keyboard each
// one stands for. Adding a terminal's family of keys is adding rows here.
#pragma once

#include <cstdint>
#include <optional>

namespace rt::terminal_keys {

// A key of the PC keyboard in the console's terms.
struct NamedKey {
  std::uint8_t scan;            // its scan code
  bool enhanced;                // one of the separate cursor block, keypad Enter or keypad /
  std::uint8_t character;       // what the console reports with it, 0 for none
  std::uint8_t ctrl_character;  // what it reports with Ctrl held
};

// The shapes of sequence the rows are keyed by.
enum class SequenceForm : std::uint8_t {
  csi_final,   // ESC [ F, ESC [ 1 ; m F: a key named by the final byte F
  csi_bare,    // ESC [ F without any parameter, where it names another key than csi_final's
  csi_number,  // ESC [ n ~, ESC [ n ; m ~ and rxvt's ESC [ n $, ESC [ n ^, ESC [ n @; and
               // ESC [ n F with another final F, which st sends for a few editing keys
  ss3,         // ESC O F, ESC O m F
  linux_f,     // ESC [ [ F: the Linux console's F1 to F5
};

struct SequenceRow {
  SequenceForm form;
  std::uint16_t number;   // n for csi_number, 0 for the others
  char final;             // the final byte; '~' for csi_number
  std::uint32_t implied;  // Modifier bits the form itself stands for
  NamedKey key;
};

// The row for a sequence of `form` with key number `number` (0 where the form has none) and final
// byte `final`, or nullptr when no key sends it.
const SequenceRow* find_sequence(SequenceForm form, unsigned number, unsigned char final);

// The modifiers that rxvt's final byte of an `ESC [ n` sequence stands for: none for '~', Shift for
// '$', Ctrl for '^', Ctrl and Shift for '@'; nothing for any other byte.
std::optional<std::uint32_t> number_suffix_modifiers(unsigned char final);

}  // namespace rt::terminal_keys
