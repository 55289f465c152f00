#include "terminal_catalog.h"

namespace terminals {
namespace {

using Interceptions = std::vector<Interception>;

// A press the terminal takes for itself.
Interception kept(std::string press, std::string reason, std::string setting = {}) {
  return {std::move(press), std::move(reason), std::move(setting), Handling::taken};
}

// A press the terminal takes to open a menu of its own, which Escape closes again.
Interception menu(std::string press, std::string reason, std::string setting = {}) {
  return {std::move(press), std::move(reason), std::move(setting), Handling::taken_for_menu};
}

// A press the terminal sends, and opens a menu for besides, which Escape closes again.
Interception sent_and_menu(std::string press, std::string reason) {
  return {std::move(press), std::move(reason), {}, Handling::sent_with_menu};
}

// A press the suite does not make, as it would end or hide the viewer's session.
Interception unpressed(std::string press, std::string reason, std::string setting = {}) {
  return {std::move(press), std::move(reason), std::move(setting), Handling::not_pressed};
}

Interceptions joined(Interceptions first, const Interceptions& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// What xterm takes for itself by default, and so does each terminal run inside it.
const Interceptions kXtermInterceptions = {
    kept("Shift+Insert", "xterm pastes the selection", "the translations resource"),
    kept("Shift+Page Up", "xterm scrolls its window back", "the translations resource"),
    kept("Shift+Page Down", "xterm scrolls its window forward", "the translations resource"),
    kept("Alt+Enter", "xterm switches to full screen and back", "the fullScreen resource (never)"),
};

// mlterm's function-key shortcuts for its split screens and sessions, which the suite does not
// press: each would start, hide or end a session of the terminal's.
Interceptions mlterm_screen_keys() {
  Interceptions keys;
  const char* kScreenKeys[] = {"Shift+F1", "Shift+F2", "Shift+F3", "Shift+F4", "Shift+F5",
                               "Shift+F6", "Ctrl+F1",  "Ctrl+F2",  "Ctrl+F3",  "Ctrl+F4"};
  for (const char* key : kScreenKeys) {
    keys.push_back(unpressed(key,
                             "mlterm's shortcut for its split screens and sessions (opens, "
                             "switches, closes or resizes one)",
                             "its entry in ~/.mlterm/key"));
  }
  return keys;
}

// What the VTE widget takes for itself, in every terminal built on it, without a setting.
Interceptions vte_interceptions(const std::string& name) {
  return {
      kept("Shift+Insert", name + " pastes the selection (VTE)"),
      kept("Ctrl+Insert", name + " copies the selection (VTE)"),
      kept("Shift+Home", name + " scrolls to the top of its window (VTE)"),
      kept("Shift+End", name + " scrolls to the bottom of its window (VTE)"),
      kept("Shift+Page Up", name + " scrolls its window back (VTE)"),
      kept("Shift+Page Down", name + " scrolls its window forward (VTE)"),
  };
}

// A GTK terminal's context menu, which Shift+F10 and the Menu key open.
Interceptions context_menu(const std::string& name) {
  return {menu("Shift+F10", name + " opens its context menu"),
          menu("Menu", name + " opens its context menu")};
}

// What the terminal widget of konsole, qterminal and cool-retro-term takes for itself: Shift with
// the cursor and paging keys scrolls, by the key bindings of its keyboard profile.
Interceptions scrolling_keys(const std::string& name, const std::string& setting) {
  return {
      kept("Shift+Up", name + " scrolls its window a line back", setting),
      kept("Shift+Down", name + " scrolls its window a line forward", setting),
      kept("Shift+Home", name + " scrolls to the top of its window", setting),
      kept("Shift+End", name + " scrolls to the bottom of its window", setting),
      kept("Shift+Page Up", name + " scrolls its window back", setting),
      kept("Shift+Page Down", name + " scrolls its window forward", setting),
  };
}

// Alt with the cursor keys moves between the split terminals of tilix and terminator.
Interceptions pane_keys(const std::string& name, const std::string& setting) {
  return {
      kept("Alt+Up", name + " moves to the terminal above", setting),
      kept("Alt+Down", name + " moves to the terminal below", setting),
      kept("Alt+Left", name + " moves to the terminal on the left", setting),
      kept("Alt+Right", name + " moves to the terminal on the right", setting),
  };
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
           kept("Shift+Insert", "rxvt-unicode pastes the selection"),
           kept("Shift+Page Up", "rxvt-unicode scrolls its window back"),
           kept("Shift+Page Down", "rxvt-unicode scrolls its window forward"),
       }},
      {"st",
       "st",
       "stterm",
       {"st", "-e", "{}"},
       {kept("Shift+Insert", "st pastes the selection", "the shortcuts of its config.h")}},
      {"mlterm",
       "mlterm",
       "mlterm",
       {"mlterm", "-e", "{}"},
       joined(
           {
               kept("Shift+Insert", "mlterm pastes the selection", "~/.mlterm/key"),
               kept("Shift+Page Up", "mlterm scrolls its window back", "~/.mlterm/key"),
               kept("Shift+Page Down", "mlterm scrolls its window forward", "~/.mlterm/key"),
               kept("Keypad . (Num Lock off)", "mlterm has no sequence for the keypad's Delete"),
           },
           mlterm_screen_keys())},
      {"xfce4-terminal",
       "xfce4-terminal",
       "xfce4-terminal",
       {"xfce4-terminal", "--disable-server", "-x", "{}"},
       {
           menu("Alt+a", "xfce4-terminal opens its Tabs menu",
                "Preferences › Advanced › Disable all menu access keys"),
           unpressed("F1", "xfce4-terminal opens its manual", "its accelerator in accels.scm"),
           menu("F10", "xfce4-terminal opens its first menu",
                "Preferences › Advanced › Disable the menu shortcut key (F10 by default)"),
           kept("F11", "xfce4-terminal switches to full screen and back",
                "its accelerator in accels.scm"),
           menu("Shift+F10", "xfce4-terminal opens its context menu"),
           menu("Menu", "xfce4-terminal opens its context menu"),
           kept("Shift+Insert", "xfce4-terminal pastes the clipboard"),
           kept("Ctrl+Insert", "xfce4-terminal copies the selection"),
           kept("Shift+Home", "xfce4-terminal scrolls to the top of its window"),
           kept("Shift+End", "xfce4-terminal scrolls to the bottom of its window"),
           kept("Shift+Page Up", "xfce4-terminal scrolls its window back"),
           kept("Shift+Page Down", "xfce4-terminal scrolls its window forward"),
       }},
      {"kitty",
       "kitty",
       "kitty",
       {"kitty", "{}"},
       {kept("Shift+Insert", "kitty pastes the selection",
             "map shift+insert no_op in kitty.conf")}},
      {"alacritty",
       "alacritty",
       "alacritty",
       {"alacritty", "-e", "{}"},
       {
           kept("Shift+Insert", "alacritty pastes the selection", "key_bindings in alacritty.yml"),
           kept("Shift+Home", "alacritty scrolls to the top of its window",
                "key_bindings in alacritty.yml"),
           kept("Shift+End", "alacritty scrolls to the bottom of its window",
                "key_bindings in alacritty.yml"),
           kept("Shift+Page Up", "alacritty scrolls its window back",
                "key_bindings in alacritty.yml"),
           kept("Shift+Page Down", "alacritty scrolls its window forward",
                "key_bindings in alacritty.yml"),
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
       joined(kXtermInterceptions,
              {unpressed("Ctrl+a",
                         "screen's command key, after which screen reads a command (Ctrl+A a "
                         "sends Ctrl+A itself)",
                         "escape in ~/.screenrc")})},
      {"gnome-terminal",
       "gnome-terminal",
       "gnome-terminal",
       {"dbus-run-session", "--", "gnome-terminal", "--wait", "--", "{}"},
       joined(vte_interceptions("gnome-terminal"),
              joined(context_menu("gnome-terminal"),
                     {
                         menu("F10", "gnome-terminal opens its menu",
                              "Preferences › General › Enable the menu accelerator key (cleared)"),
                         kept("F11", "gnome-terminal switches to full screen and back",
                              "Preferences › Shortcuts › Full Screen (disabled)"),
                     }))},
      {"konsole",
       "konsole",
       "konsole",
       {"dbus-run-session", "--", "konsole", "-e", "{}"},
       joined(scrolling_keys("konsole",
                             "the key bindings of Settings › Edit Current Profile › "
                             "Keyboard"),
              {
                  kept("Shift+Left", "konsole switches to the previous tab",
                       "Settings › Configure Keyboard Shortcuts › Previous Tab"),
                  kept("Shift+Right", "konsole switches to the next tab",
                       "Settings › Configure Keyboard Shortcuts › Next Tab"),
              })},
      {"terminator",
       "terminator",
       "terminator",
       {"terminator", "-u", "-x", "{}"},
       joined(vte_interceptions("terminator"),
              joined(pane_keys("terminator",
                               "Preferences › Keybindings › go_up, go_down, go_left, "
                               "go_right"),
                     joined({sent_and_menu("Shift+F10",
                                           "terminator sends it and opens its context menu too"),
                             menu("Menu", "terminator opens its context menu")},
                            {
                                kept("F1", "terminator opens its manual",
                                     "Preferences › Keybindings › help"),
                                kept("F11", "terminator switches to full screen and back",
                                     "Preferences › Keybindings › full_screen"),
                                kept("Ctrl+Page Up", "terminator switches to the previous tab",
                                     "Preferences › Keybindings › prev_tab"),
                                kept("Ctrl+Page Down", "terminator switches to the next tab",
                                     "Preferences › Keybindings › next_tab"),
                            })))},
      {"tilix",
       "tilix",
       "tilix",
       {"dbus-run-session", "--", "tilix", "-e", "{}"},
       joined(vte_interceptions("tilix"),
              joined(pane_keys("tilix",
                               "Preferences › Shortcuts (Session: switch to the "
                               "terminal above, below, left or right)"),
                     joined(context_menu("tilix"),
                            {
                                kept("Alt+1", "tilix switches to its first terminal",
                                     "Preferences › Shortcuts (Session: switch to terminal 1)"),
                                kept("Ctrl+Page Up", "tilix switches to the previous session",
                                     "Preferences › Shortcuts (Window: switch to the previous "
                                     "session)"),
                                kept("Ctrl+Page Down", "tilix switches to the next session",
                                     "Preferences › Shortcuts (Window: switch to the next "
                                     "session)"),
                                kept("F11", "tilix switches to full screen and back",
                                     "Preferences › Shortcuts (Window: full screen)"),
                                menu("F12", "tilix opens its sidebar of sessions",
                                     "Preferences › Shortcuts (Window: view the session "
                                     "sidebar)"),
                            })))},
      {"lxterminal",
       "lxterminal",
       "lxterminal",
       {"lxterminal", "--no-remote", "-e", "{}"},
       joined(vte_interceptions("lxterminal"),
              {
                  menu("F10", "lxterminal opens its first menu",
                       "Preferences › Advanced › Disable F10 menu shortcut key"),
                  kept("Ctrl+Page Up", "lxterminal switches to the previous tab",
                       "Preferences › Shortcuts › Previous Tab"),
                  kept("Ctrl+Page Down", "lxterminal switches to the next tab",
                       "Preferences › Shortcuts › Next Tab"),
              })},
      {"qterminal",
       "qterminal",
       "qterminal",
       {"qterminal", "-e", "{}"},
       joined(scrolling_keys("qterminal",
                             "the key bindings of its keyboard profile (a .keytab "
                             "file)"),
              {
                  kept("Shift+Left", "qterminal switches to the previous tab",
                       "Preferences › Shortcuts › Previous Tab"),
                  kept("Shift+Right", "qterminal switches to the next tab",
                       "Preferences › Shortcuts › Next Tab"),
                  kept("Shift+Insert", "qterminal pastes the selection",
                       "Preferences › Shortcuts › Paste Selection"),
                  kept("F11", "qterminal switches to full screen and back",
                       "Preferences › Shortcuts › Toggle Fullscreen"),
                  menu("Alt alone", "qterminal moves the keyboard's focus to its menu bar"),
                  menu("Menu", "qterminal opens its context menu"),
              }),
       true},
      {"sakura",
       "sakura",
       "sakura",
       {"sakura", "-x", "{}"},
       joined(vte_interceptions("sakura"),
              {
                  kept("F11", "sakura switches to full screen and back",
                       "fullscreen_key in ~/.config/sakura/sakura.conf"),
                  kept("Shift+F11", "sakura switches to full screen and back",
                       "fullscreen_key in ~/.config/sakura/sakura.conf"),
                  kept("Ctrl+F11", "sakura switches to full screen and back",
                       "fullscreen_key in ~/.config/sakura/sakura.conf"),
              })},
      {"cool-retro-term",
       "cool-retro-term",
       "cool-retro-term",
       {"cool-retro-term", "-e", "{}"},
       joined(scrolling_keys("cool-retro-term", ""),
              {
                  kept("Shift+Left", "cool-retro-term sends nothing for it"),
                  kept("Shift+Right", "cool-retro-term sends nothing for it"),
                  kept("Alt+F11", "cool-retro-term switches to full screen and back"),
              }),
       true},
      {"Eterm",
       "Eterm",
       "eterm",
       {"Eterm", "-e", "{}"},
       {
           kept("Shift+Tab", "Eterm sends nothing for it"),
           kept("Shift+Insert", "Eterm pastes the selection"),
           kept("Shift+Page Up", "Eterm scrolls its window back"),
           kept("Shift+Page Down", "Eterm scrolls its window forward"),
       }},
      {"zutty",
       "zutty",
       "zutty",
       {"zutty", "-e", "{}"},
       {
           kept("Shift+Insert", "zutty pastes the selection"),
           kept("Shift+Page Up", "zutty scrolls its window back"),
           kept("Shift+Page Down", "zutty scrolls its window forward"),
       },
       false,
       true},
  };
  return list;
}

const std::vector<Collision>& collisions() {
  using namespace std::string_literals;
  // The keys of the numeric keypad without Num Lock.
  const std::vector<std::string> kKeypadWithoutNumLock = {
      "Keypad 0 (Num Lock off)", "Keypad 1 (Num Lock off)", "Keypad 2 (Num Lock off)",
      "Keypad 3 (Num Lock off)", "Keypad 4 (Num Lock off)", "Keypad 5 (Num Lock off)",
      "Keypad 6 (Num Lock off)", "Keypad 7 (Num Lock off)", "Keypad 8 (Num Lock off)",
      "Keypad 9 (Num Lock off)", "Keypad . (Num Lock off)"};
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
       "rxvt's (and Eterm's) Shift+F1 and Shift+F2 are xterm's F11 and F12, whose meaning wins "
       "(224 133, 224 "
       "134)"},
      {{"\033[4h", "\033[P", "\033[H", "\033[4~", "\033[5~", "\033[6~"},
       {"Alt+Insert", "Alt+Delete", "Ctrl+Home", "Alt+Home", "Alt+End", "Alt+Page Up",
        "Alt+Page Down"},
       "st sends these keys with Alt (and Home with Ctrl) as it sends them alone, which is how "
       "they are decoded"},
      {{"\033[29~"},
       {"Shift+F6"},
       "rxvt's (and Eterm's) Shift+F6 is xterm's Menu key, whose meaning wins: a key without "
       "codes"},
      {{"\033[2~", "\033[3~", "\033[A",  "\033[B",  "\033[C",  "\033[D",  "\033[H", "\033[F",
        "\033[1~", "\033[4~", "\033[5~", "\033[6~", "\033[7~", "\033[8~", "\033OA", "\033OB",
        "\033OC",  "\033OD",  "\033OH",  "\033OF",  "\033[4h", "\033[P"},
       kKeypadWithoutNumLock,
       "without Num Lock the keypad's keys send the bytes of the cursor block's keys, which they "
       "are decoded as (224 and the key's code where the PC console reports 0)"},
      {{"\033Op", "\033Oq", "\033Or", "\033Os", "\033Ot", "\033Ou", "\033Ov", "\033Ow", "\033Ox",
        "\033Oy", "\033On"},
       kKeypadWithoutNumLock,
       "Eterm sends the keypad's keys without Num Lock as xterm's application keypad sends its "
       "digits and decimal point, which they are decoded as, as xterm means them"},
      {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "."},
       kKeypadWithoutNumLock,
       "zutty sends the keypad's digits and decimal point whether Num Lock is on or not; they are "
       "decoded as those characters"},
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
