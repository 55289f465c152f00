// The presses of the suite. The PC console's codes for each come from the runtime's own tables: the
// US layout's characters for the main block, the extended-key table for keys without a character,
// and, here, the characters of the numeric keypad, which no table of the runtime holds.
#include "pc_presses.h"

#include <optional>

#include "extended_keys.h"
#include "key_event.h"
#include "terminal_keys/key_layout.h"

namespace terminals {
namespace {

using rt::kLeftAlt;
using rt::kLeftCtrl;
using rt::kShift;

// The characters of the numeric keypad: the operators always, the digits and the decimal point
// with Num Lock, Enter and / as the main block's.
std::optional<int> keypad_character(PcKey key, std::uint32_t modifiers, bool num_lock) {
  if (key.enhanced) {
    if (key.scan == 28) return (modifiers & rt::kAnyCtrl) ? 10 : 13;
    if (key.scan == 53) return '/';
    return std::nullopt;
  }
  switch (key.scan) {
    case 55:
      return '*';
    case 74:
      return '-';
    case 78:
      return '+';
    default:
      break;
  }
  constexpr char kNumbers[] = "789-456+1230.";
  if (num_lock && !(modifiers & kShift) && key.scan >= 71 && key.scan <= 83) {
    return kNumbers[key.scan - 71];
  }
  return std::nullopt;
}

constexpr PcKey main_key(std::uint8_t scan) {
  return {scan, false};
}
constexpr PcKey enhanced_key(std::uint8_t scan) {
  return {scan, true};
}

std::string modifier_prefix(std::uint32_t modifiers) {
  std::string prefix;
  if (modifiers & kLeftCtrl) prefix += "ctrl+";
  if (modifiers & kLeftAlt) prefix += "alt+";
  if (modifiers & kShift) prefix += "shift+";
  return prefix;
}

std::string label_prefix(std::uint32_t modifiers) {
  std::string prefix;
  if (modifiers & kLeftCtrl) prefix += "Ctrl+";
  if (modifiers & kLeftAlt) prefix += "Alt+";
  if (modifiers & kShift) prefix += "Shift+";
  return prefix;
}

class PressList {
 public:
  void tap(const std::string& name, PcKey key, std::uint32_t modifiers = 0) {
    add(label_prefix(modifiers) + name, key, modifiers, false);
  }
  // A key and its Shift, Ctrl and Alt forms.
  void tap_with_each_modifier(const std::string& name, PcKey key) {
    for (const std::uint32_t modifiers :
         {0U, std::uint32_t{kShift}, std::uint32_t{kLeftCtrl}, std::uint32_t{kLeftAlt}}) {
      tap(name, key, modifiers);
    }
  }
  void alone(const std::string& name, PcKey key) { add(name, key, 0, true); }
  // Num Lock pressed alone, which switches it.
  void switch_num_lock() {
    num_lock_ = !num_lock_;
    add(num_lock_ ? "Num Lock (on)" : "Num Lock (off)", main_key(69), 0, true);
  }
  bool num_lock() const { return num_lock_; }

  std::vector<Press> list;

 private:
  void add(const std::string& label, PcKey key, std::uint32_t modifiers, bool alone) {
    // xdotool takes a number of one digit for a key name: Esc, key code 9, goes by its name.
    const unsigned keycode = x_keycode(key);
    const std::string xkey = keycode < 10 ? "Escape" : std::to_string(keycode);
    list.push_back({label, key, modifiers, alone, num_lock_, pc_codes(key, modifiers, num_lock_),
                    alone ? xkey : modifier_prefix(modifiers) + xkey});
  }
  bool num_lock_ = false;
};

std::vector<Press> make_presses() {
  PressList p;
  // Letters, digits and punctuation, alone and with Shift. The suite's fence is k (see the
  // terminal runs), so no press here involves k; Ctrl+D ends the viewer and comes last.
  p.tap("a", main_key(30));
  p.tap("z", main_key(44));
  p.tap("m", main_key(50));
  p.tap("a", main_key(30), kShift);
  p.tap("1", main_key(2));
  p.tap("0", main_key(11));
  p.tap("2", main_key(3), kShift);
  for (const auto& [name, scan] :
       std::initializer_list<std::pair<const char*, std::uint8_t>>{{"-", 12},
                                                                   {"=", 13},
                                                                   {"[", 26},
                                                                   {"]", 27},
                                                                   {";", 39},
                                                                   {"'", 40},
                                                                   {"`", 41},
                                                                   {"\\", 43},
                                                                   {",", 51},
                                                                   {".", 52},
                                                                   {"/", 53}}) {
    p.tap(name, main_key(scan));
  }
  p.tap("/", main_key(53), kShift);
  p.tap("Space", main_key(57));
  p.tap("Enter", main_key(28));
  p.tap("Tab", main_key(15));
  p.tap("Tab", main_key(15), kShift);
  p.tap("Backspace", main_key(14));
  p.tap("Esc", main_key(1));
  // Ctrl and Alt with keys of the main block.
  p.tap("a", main_key(30), kLeftCtrl);
  p.tap("z", main_key(44), kLeftCtrl);
  p.tap("h", main_key(35), kLeftCtrl);
  p.tap("c", main_key(46), kLeftCtrl);
  p.tap("Space", main_key(57), kLeftCtrl);
  p.tap("2", main_key(3), kLeftCtrl);
  p.tap("Enter", main_key(28), kLeftCtrl);
  p.tap("Backspace", main_key(14), kLeftCtrl);
  p.tap("a", main_key(30), kLeftAlt);
  p.tap("z", main_key(44), kLeftAlt);
  p.tap("1", main_key(2), kLeftAlt);
  p.tap("Enter", main_key(28), kLeftAlt);
  p.tap("Backspace", main_key(14), kLeftAlt);
  // The cursor block, the editing keys and the function keys, alone and with each modifier.
  for (const auto& [name, scan] :
       std::initializer_list<std::pair<const char*, std::uint8_t>>{{"Up", 72},
                                                                   {"Down", 80},
                                                                   {"Right", 77},
                                                                   {"Left", 75},
                                                                   {"Insert", 82},
                                                                   {"Delete", 83},
                                                                   {"Home", 71},
                                                                   {"End", 79},
                                                                   {"Page Up", 73},
                                                                   {"Page Down", 81}}) {
    p.tap_with_each_modifier(name, enhanced_key(scan));
  }
  for (std::uint8_t f = 1; f <= 12; ++f) {
    const std::uint8_t scan = f <= 10 ? 58 + f : 76 + f;
    p.tap_with_each_modifier("F" + std::to_string(f), main_key(scan));
  }
  // The numeric keypad with Num Lock on, then off.
  const std::pair<const char*, std::uint8_t> keypad[] = {{"0", 82}, {"1", 79}, {"2", 80}, {"3", 81},
                                                         {"4", 75}, {"5", 76}, {"6", 77}, {"7", 71},
                                                         {"8", 72}, {"9", 73}, {".", 83}};
  for (int round = 0; round < 2; ++round) {
    p.switch_num_lock();
    const std::string lock = p.num_lock() ? " (Num Lock on)" : " (Num Lock off)";
    for (const auto& [name, scan] : keypad)
      p.tap(std::string("Keypad ") + name + lock, main_key(scan));
    p.tap("Keypad /" + lock, enhanced_key(53));
    p.tap("Keypad *" + lock, main_key(55));
    p.tap("Keypad -" + lock, main_key(74));
    p.tap("Keypad +" + lock, main_key(78));
    p.tap("Keypad Enter" + lock, enhanced_key(28));
  }
  // Modifier and lock keys alone, the Windows key and the Menu key: no codes on the PC console.
  p.alone("Shift alone", main_key(42));
  p.alone("Right Shift alone", main_key(54));
  p.alone("Ctrl alone", main_key(29));
  p.alone("Right Ctrl alone", enhanced_key(29));
  p.alone("Alt alone", main_key(56));
  p.alone("Caps Lock (on)", main_key(58));
  p.alone("Caps Lock (off)", main_key(58));
  p.alone("Windows key alone", enhanced_key(91));
  p.tap("Menu", enhanced_key(93));
  p.tap("d", main_key(32), kLeftCtrl);
  return p.list;
}

}  // namespace

Codes pc_codes(PcKey key, std::uint32_t modifiers, bool num_lock) {
  if (const auto character = keypad_character(key, modifiers, num_lock)) return {*character};
  if (!key.enhanced) {
    if (const int character = rt::terminal_keys::character_of(key.scan, modifiers)) {
      return {character};
    }
  }
  if (const auto codes = rt::extended_key(key.scan, modifiers, key.enhanced)) {
    return {codes->lead, codes->second};
  }
  return {};
}

unsigned x_keycode(PcKey key) {
  constexpr unsigned kEvdevOffset = 8;  // X key codes are the Linux input codes plus 8
  if (!key.enhanced)
    return key.scan + kEvdevOffset;  // the Linux input codes of these are the scan codes
  switch (key.scan) {
    case 28:
      return 96 + kEvdevOffset;  // keypad Enter
    case 29:
      return 97 + kEvdevOffset;  // right Ctrl
    case 53:
      return 98 + kEvdevOffset;  // keypad /
    case 56:
      return 100 + kEvdevOffset;  // right Alt
    case 91:
      return 125 + kEvdevOffset;  // left Windows key
    case 93:
      return 127 + kEvdevOffset;  // Menu
    default:
      break;
  }
  // The cursor block: Home, Up, Page Up, Left, Right, End, Down, Page Down, Insert, Delete.
  constexpr std::uint8_t kScans[] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83};
  for (unsigned i = 0; i < sizeof kScans; ++i) {
    if (kScans[i] == key.scan) return 102 + i + kEvdevOffset;
  }
  return 0;
}

const std::vector<Press>& presses() {
  static const std::vector<Press> list = make_presses();
  return list;
}

}  // namespace terminals
