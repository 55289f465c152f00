#include "key_sequences.h"

#include "../key_event.h"

namespace rt::terminal_keys {
namespace {

// The keys the sequences name.
constexpr NamedKey cursor_key(std::uint8_t scan) {
  return {scan, true, 0, 0};
}
constexpr NamedKey function_key(std::uint8_t scan) {
  return {scan, false, 0, 0};
}
constexpr NamedKey keypad_key(std::uint8_t scan, char c) {
  return {scan, false, static_cast<std::uint8_t>(c), 0};
}

constexpr NamedKey kHome = cursor_key(71), kUp = cursor_key(72), kPageUp = cursor_key(73),
                   kLeft = cursor_key(75), kRight = cursor_key(77), kEnd = cursor_key(79),
                   kDown = cursor_key(80), kPageDown = cursor_key(81), kInsert = cursor_key(82),
                   kDelete = cursor_key(83);
constexpr NamedKey kF1 = function_key(59), kF2 = function_key(60), kF3 = function_key(61),
                   kF4 = function_key(62), kF5 = function_key(63), kF6 = function_key(64),
                   kF7 = function_key(65), kF8 = function_key(66), kF9 = function_key(67),
                   kF10 = function_key(68), kF11 = function_key(87), kF12 = function_key(88);
// The keypad's 5 without Num Lock: a key without a character and without codes.
constexpr NamedKey kKeypad5 = function_key(76);
// Tab, which has its character with Shift and none with Ctrl.
constexpr NamedKey kTab = {15, false, 0x09, 0};
// The Menu key, outside the extended keys.
constexpr NamedKey kMenu = {93, true, 0, 0};

using enum SequenceForm;

constexpr SequenceRow kRows[] = {
    // xterm and most others: cursor keys, Home and End, in normal and application cursor mode, and
    // F1 to F4 (CSI only with a modifier parameter).
    {csi_final, 0, 'A', 0, kUp},
    {csi_final, 0, 'B', 0, kDown},
    {csi_final, 0, 'C', 0, kRight},
    {csi_final, 0, 'D', 0, kLeft},
    {csi_final, 0, 'H', 0, kHome},
    {csi_final, 0, 'F', 0, kEnd},
    {csi_final, 0, 'E', 0, kKeypad5},
    {csi_final, 0, 'P', 0, kF1},
    {csi_final, 0, 'Q', 0, kF2},
    {csi_final, 0, 'R', 0, kF3},
    {csi_final, 0, 'S', 0, kF4},
    {ss3, 0, 'A', 0, kUp},
    {ss3, 0, 'B', 0, kDown},
    {ss3, 0, 'C', 0, kRight},
    {ss3, 0, 'D', 0, kLeft},
    {ss3, 0, 'H', 0, kHome},
    {ss3, 0, 'F', 0, kEnd},
    {ss3, 0, 'E', 0, kKeypad5},
    {ss3, 0, 'P', 0, kF1},
    {ss3, 0, 'Q', 0, kF2},
    {ss3, 0, 'R', 0, kF3},
    {ss3, 0, 'S', 0, kF4},
    // Shift+Tab, which the console reports with the Tab character: one code, 9; with Ctrl as well,
    // none, and Ctrl+Tab's codes.
    {csi_final, 0, 'Z', kShift, kTab},
    // The keypad in application mode, with Num Lock: its characters.
    {ss3, 0, 'M', 0, {28, true, 0x0D, 0x0A}},
    {ss3, 0, 'j', 0, keypad_key(55, '*')},
    {ss3, 0, 'k', 0, keypad_key(78, '+')},
    {ss3, 0, 'l', 0, keypad_key(83, ',')},
    {ss3, 0, 'm', 0, keypad_key(74, '-')},
    {ss3, 0, 'n', 0, keypad_key(83, '.')},
    {ss3, 0, 'o', 0, {53, true, '/', 0}},
    {ss3, 0, 'p', 0, keypad_key(82, '0')},
    {ss3, 0, 'q', 0, keypad_key(79, '1')},
    {ss3, 0, 'r', 0, keypad_key(80, '2')},
    {ss3, 0, 's', 0, keypad_key(81, '3')},
    {ss3, 0, 't', 0, keypad_key(75, '4')},
    {ss3, 0, 'u', 0, keypad_key(76, '5')},
    {ss3, 0, 'v', 0, keypad_key(77, '6')},
    {ss3, 0, 'w', 0, keypad_key(71, '7')},
    {ss3, 0, 'x', 0, keypad_key(72, '8')},
    {ss3, 0, 'y', 0, keypad_key(73, '9')},
    {ss3, 0, 'X', 0, keypad_key(0, '=')},
    // The editing keys and the function keys as `ESC [ n ~`, with xterm's numbering and its gaps.
    // 1 and 4 are Home and End to the Linux console and screen, 7 and 8 to rxvt.
    {csi_number, 1, '~', 0, kHome},
    {csi_number, 2, '~', 0, kInsert},
    {csi_number, 3, '~', 0, kDelete},
    {csi_number, 4, '~', 0, kEnd},
    {csi_number, 5, '~', 0, kPageUp},
    {csi_number, 6, '~', 0, kPageDown},
    {csi_number, 7, '~', 0, kHome},
    {csi_number, 8, '~', 0, kEnd},
    {csi_number, 11, '~', 0, kF1},
    {csi_number, 12, '~', 0, kF2},
    {csi_number, 13, '~', 0, kF3},
    {csi_number, 14, '~', 0, kF4},
    {csi_number, 15, '~', 0, kF5},
    {csi_number, 17, '~', 0, kF6},
    {csi_number, 18, '~', 0, kF7},
    {csi_number, 19, '~', 0, kF8},
    {csi_number, 20, '~', 0, kF9},
    {csi_number, 21, '~', 0, kF10},
    // F11 and F12 to xterm, whose meaning wins over Shift+F1 and Shift+F2 of the Linux console and
    // rxvt.
    {csi_number, 23, '~', 0, kF11},
    {csi_number, 24, '~', 0, kF12},
    // The shifted function keys of the Linux console and rxvt. 29 is the Menu key to xterm, whose
    // meaning wins over Shift+F6; 28 is Shift+F5, as no key of a PC keyboard sends xterm's Help.
    {csi_number, 25, '~', kShift, kF3},
    {csi_number, 26, '~', kShift, kF4},
    {csi_number, 28, '~', kShift, kF5},
    {csi_number, 29, '~', 0, kMenu},
    {csi_number, 31, '~', kShift, kF7},
    {csi_number, 32, '~', kShift, kF8},
    {csi_number, 33, '~', kShift, kF9},
    {csi_number, 34, '~', kShift, kF10},
    // rxvt: Shift with the cursor keys as lowercase CSI finals, Ctrl as lowercase SS3 finals.
    {csi_final, 0, 'a', kShift, kUp},
    {csi_final, 0, 'b', kShift, kDown},
    {csi_final, 0, 'c', kShift, kRight},
    {csi_final, 0, 'd', kShift, kLeft},
    {ss3, 0, 'a', kLeftCtrl, kUp},
    {ss3, 0, 'b', kLeftCtrl, kDown},
    {ss3, 0, 'c', kLeftCtrl, kRight},
    {ss3, 0, 'd', kLeftCtrl, kLeft},
    // st, in its default keypad mode, sends for some editing keys the control sequences that
    // would do their work on a screen. Its ESC [ P for Delete is F1's xterm form without a
    // parameter, which xterm sends only with one; its ESC [ M for Ctrl+Delete is the start of a
    // legacy mouse report, which never comes, as the program never asks for mouse reports.
    {csi_bare, 0, 'P', 0, kDelete},
    {csi_bare, 0, 'M', kLeftCtrl, kDelete},
    {csi_bare, 0, 'L', kLeftCtrl, kInsert},
    {csi_bare, 0, 'J', kLeftCtrl, kEnd},
    {csi_bare, 0, 'K', kShift, kEnd},
    {csi_number, 4, 'h', 0, kInsert},
    {csi_number, 4, 'l', kShift, kInsert},
    {csi_number, 2, 'K', kShift, kDelete},
    {csi_number, 2, 'J', kShift, kHome},
    // The Linux console: F1 to F5, and the keypad's 5 as CSI G.
    {linux_f, 0, 'A', 0, kF1},
    {linux_f, 0, 'B', 0, kF2},
    {linux_f, 0, 'C', 0, kF3},
    {linux_f, 0, 'D', 0, kF4},
    {linux_f, 0, 'E', 0, kF5},
    {csi_final, 0, 'G', 0, kKeypad5},
};

}  // namespace

const SequenceRow* find_sequence(SequenceForm form, unsigned number, unsigned char final) {
  for (const SequenceRow& row : kRows) {
    if (row.form == form && row.number == number &&
        static_cast<unsigned char>(row.final) == final) {
      return &row;
    }
  }
  return nullptr;
}

std::optional<std::uint32_t> number_suffix_modifiers(unsigned char final) {
  switch (final) {
    case '~':
      return 0;
    case '$':
      return kShift;
    case '^':
      return kLeftCtrl;
    case '@':
      return kLeftCtrl | kShift;
    default:
      return std::nullopt;
  }
}

}  // namespace rt::terminal_keys
