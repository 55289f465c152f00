#include "terminal_catalog.h"

namespace terminals {
namespace {

// What xterm takes for itself by default, and so does each terminal run inside it.
const std::vector<Interception> kXtermInterceptions = {
    {"Shift+Insert", "xterm pastes the selection"},
    {"Shift+Page Up", "xterm scrolls its window back"},
    {"Shift+Page Down", "xterm scrolls its window forward"},
    {"Alt+Enter", "xterm switches to full screen and back"},
};

std::vector<Interception> xterm_and(std::vector<Interception> more) {
  more.insert(more.begin(), kXtermInterceptions.begin(), kXtermInterceptions.end());
  return more;
}

// mlterm's function-key shortcuts for its split screens and sessions, which the suite does not
// press: each would start, hide or end a session of the terminal's.
std::vector<Interception> mlterm_and(std::vector<Interception> more) {
  const char* kScreenKeys[] = {"Shift+F1", "Shift+F2", "Shift+F3", "Shift+F4", "Shift+F5",
                               "Shift+F6", "Ctrl+F1",  "Ctrl+F2",  "Ctrl+F3",  "Ctrl+F4"};
  for (const char* key : kScreenKeys) {
    more.push_back({key,
                    "mlterm's shortcut for its split screens and sessions (opens, switches, "
                    "closes or resizes one)",
                    false});
  }
  return more;
}

}  // namespace

const std::vector<Terminal>& terminal_catalog() {
  static const std::vector<Terminal> list = {
      {"xterm", "xterm", "xterm", {"xterm", "-e", "{}"}, kXtermInterceptions},
      {"rxvt-unicode",
       "urxvt",
       "rxvt-unicode",
       {"urxvt", "-e", "{}"},
       {
           {"Shift+Insert", "rxvt-unicode pastes the selection"},
           {"Shift+Page Up", "rxvt-unicode scrolls its window back"},
           {"Shift+Page Down", "rxvt-unicode scrolls its window forward"},
       }},
      {"st", "st", "stterm", {"st", "-e", "{}"}, {{"Shift+Insert", "st pastes the selection"}}},
      {"mlterm",
       "mlterm",
       "mlterm",
       {"mlterm", "-e", "{}"},
       mlterm_and({
           {"Shift+Insert", "mlterm pastes the selection"},
           {"Shift+Page Up", "mlterm scrolls its window back"},
           {"Shift+Page Down", "mlterm scrolls its window forward"},
           {"Keypad . (Num Lock off)", "mlterm has no sequence for the keypad's Delete"},
       })},
      {"xfce4-terminal",
       "xfce4-terminal",
       "xfce4-terminal",
       {"xfce4-terminal", "--disable-server", "-x", "{}"},
       {
           {"Alt+a", "xfce4-terminal opens its Tabs menu, which takes the keys that follow", false},
           {"F1", "xfce4-terminal opens its manual", false},
           {"F10", "xfce4-terminal opens its first menu, which takes the keys that follow", false},
           {"F11", "xfce4-terminal switches to full screen and back"},
           {"Shift+F10", "xfce4-terminal opens its context menu, which takes the keys that follow",
            false},
           {"Menu", "xfce4-terminal opens its context menu, which takes the keys that follow",
            false},
           {"Shift+Insert", "xfce4-terminal pastes the clipboard"},
           {"Ctrl+Insert", "xfce4-terminal copies the selection"},
           {"Shift+Home", "xfce4-terminal scrolls to the top of its window"},
           {"Shift+End", "xfce4-terminal scrolls to the bottom of its window"},
           {"Shift+Page Up", "xfce4-terminal scrolls its window back"},
           {"Shift+Page Down", "xfce4-terminal scrolls its window forward"},
       }},
      {"kitty",
       "kitty",
       "kitty",
       {"kitty", "{}"},
       {{"Shift+Insert", "kitty pastes the selection"}}},
      {"alacritty",
       "alacritty",
       "alacritty",
       {"alacritty", "-e", "{}"},
       {
           {"Shift+Insert", "alacritty pastes the selection"},
           {"Shift+Home", "alacritty scrolls to the top of its window"},
           {"Shift+End", "alacritty scrolls to the bottom of its window"},
           {"Shift+Page Up", "alacritty scrolls its window back"},
           {"Shift+Page Down", "alacritty scrolls its window forward"},
       },
       true},
      {"tmux in xterm",
       "tmux",
       "tmux",
       {"xterm", "-e", "tmux", "new-session", "{}"},
       kXtermInterceptions},
      {"screen in xterm",
       "screen",
       "screen",
       {"xterm", "-e", "screen", "{}"},
       xterm_and({{"Ctrl+a",
                   "screen's command key, after which screen reads a command (Ctrl+A a sends "
                   "Ctrl+A itself)",
                   false}})},
  };
  return list;
}

const std::vector<Collision>& collisions() {
  using namespace std::string_literals;
  static const std::vector<Collision> list = {
      {{"\0"s},
       {"Ctrl+2"},
       "Ctrl+Space, Ctrl+2 and Ctrl+@ all send NUL; it is decoded as Ctrl+Space (32), the one of "
       "them that people press most"},
      {{"\r"},
       {"Ctrl+Enter"},
       "these terminals send Ctrl+Enter as Enter's CR, which is decoded as Enter (13)"},
      {{"\n"},
       {"Keypad Enter (Num Lock on)", "Keypad Enter (Num Lock off)"},
       "LF is Ctrl+J and Ctrl+Enter (10) on the PC console; a terminal that sends it for keypad "
       "Enter gets Ctrl+J's code"},
      {{"\b", "\x7f"},
       {"Ctrl+Backspace"},
       "Ctrl+Backspace comes as Ctrl+H's BS or as Backspace's DEL, both decoded as Backspace (8)"},
      {{"\xc3\xa1", "\xc3\xba", "\xc2\xb1", "\xc3\xbf"},
       {"Alt+a", "Alt+z", "Alt+1", "Alt+Backspace"},
       "xterm (and mlterm) send Alt with a key as the key's character with its eighth bit set "
       "(xterm's eightBitInput), in UTF-8: the bytes of typing á, ú, ± or ÿ, decoded as those "
       "characters, in code page 850"},
      {{"\033[23~", "\033[24~"},
       {"Shift+F1", "Shift+F2"},
       "rxvt's Shift+F1 and Shift+F2 are xterm's F11 and F12, whose meaning wins (224 133, 224 "
       "134)"},
      {{"\033[4h", "\033[P", "\033[H", "\033[4~", "\033[5~", "\033[6~"},
       {"Alt+Insert", "Alt+Delete", "Ctrl+Home", "Alt+Home", "Alt+End", "Alt+Page Up",
        "Alt+Page Down"},
       "st sends these keys with Alt (and Home with Ctrl) as it sends them alone, which is how "
       "they are decoded"},
      {{"\033[29~"},
       {"Shift+F6"},
       "rxvt's Shift+F6 is xterm's Menu key, whose meaning wins: a key without codes"},
      {{"\033[2~", "\033[3~", "\033[A",  "\033[B",  "\033[C",  "\033[D",  "\033[H", "\033[F",
        "\033[1~", "\033[4~", "\033[5~", "\033[6~", "\033[7~", "\033[8~", "\033OA", "\033OB",
        "\033OC",  "\033OD",  "\033OH",  "\033OF",  "\033[4h", "\033[P"},
       {"Keypad 0 (Num Lock off)", "Keypad 1 (Num Lock off)", "Keypad 2 (Num Lock off)",
        "Keypad 3 (Num Lock off)", "Keypad 4 (Num Lock off)", "Keypad 6 (Num Lock off)",
        "Keypad 7 (Num Lock off)", "Keypad 8 (Num Lock off)", "Keypad 9 (Num Lock off)",
        "Keypad . (Num Lock off)"},
       "without Num Lock the keypad's keys send the bytes of the cursor block's keys, which they "
       "are decoded as (224 and the key's code where the PC console reports 0)"},
  };
  return list;
}

const Collision* find_collision(const Press& press, const std::string& bytes) {
  for (const Collision& collision : collisions()) {
    bool sent = false, lost = false;
    for (const auto& sequence : collision.bytes) sent = sent || sequence == bytes;
    for (const auto& loser : collision.losers) lost = lost || loser == press.label;
    if (sent && lost) return &collision;
  }
  return nullptr;
}

}  // namespace terminals
