#include "terminal_catalog.h"

namespace terminals {

const std::vector<Terminal>& terminal_catalog() {
  static const std::vector<Terminal> list = {
      {"xterm", "xterm", "xterm", {"xterm", "-e", "{}"}, {}},
      {"rxvt-unicode", "urxvt", "rxvt-unicode", {"urxvt", "-e", "{}"}, {}},
      {"st", "st", "stterm", {"st", "-e", "{}"}, {}},
      {"mlterm", "mlterm", "mlterm", {"mlterm", "-e", "{}"}, {}},
      {"xfce4-terminal",
       "xfce4-terminal",
       "xfce4-terminal",
       {"xfce4-terminal", "--disable-server", "-x", "{}"},
       {}},
      {"kitty", "kitty", "kitty", {"kitty", "{}"}, {}},
      {"alacritty", "alacritty", "alacritty", {"alacritty", "-e", "{}"}, {}},
      {"tmux in xterm", "tmux", "tmux", {"xterm", "-e", "tmux", "new-session", "{}"}, {}},
      {"screen in xterm", "screen", "screen", {"xterm", "-e", "screen", "{}"}, {}},
  };
  return list;
}

const std::vector<Collision>& collisions() {
  static const std::vector<Collision> list = {};
  return list;
}

const Collision* find_collision(const std::string& bytes) {
  for (const Collision& collision : collisions()) {
    if (collision.bytes == bytes) return &collision;
  }
  return nullptr;
}

}  // namespace terminals
