// The terminal emulators the suite runs the viewer in, what each takes for itself, and the byte
// sequences that stand for more than one key.
#pragma once

#include <string>
#include <vector>

#include "pc_presses.h"

namespace terminals {

// What a terminal does with a press besides sending it, and how the suite makes it.
enum class Handling {
  taken,           // the terminal takes it for itself and sends nothing
  taken_for_menu,  // the same, and the menu it opens would take the keys that follow: Escape,
                   // pressed after it, closes the menu
  sent_with_menu,  // the terminal sends it, and opens a menu besides, which Escape closes
  not_pressed,     // not made: it would end or hide the viewer's session
};

// A press that a terminal takes for itself, or does more with than send it.
struct Interception {
  std::string press;   // the press's label
  std::string reason;  // what the terminal does with it
  // The setting that gives it to the program instead; empty where none is known.
  std::string setting;
  Handling handling = Handling::taken;

  bool sent() const { return handling == Handling::sent_with_menu; }
  bool opens_menu() const {
    return handling == Handling::taken_for_menu || handling == Handling::sent_with_menu;
  }
};

struct Terminal {
  std::string name;                    // as the matrix names it
  std::string program;                 // the executable that must be installed
  std::string package;                 // the Debian package that installs it
  std::vector<std::string> arguments;  // argv; "{}" stands for the command that runs the session
  std::vector<Interception> interceptions;
  // The keyboard's focus must be on its window itself: it takes no modifiers from key events that
  // reach it by the focus following the pointer.
  bool needs_focus = false;
  // Its event loop leaves an X event unhandled that came while it drew, until another comes: the
  // suite presses Shift alone, which sends nothing, while the fence's line is late.
  bool strands_events = false;
};

// The terminals, in the matrix's order.
const std::vector<Terminal>& terminal_catalog();

// Bytes that terminals send for two keys or more, decoded as the key that wins.
struct Collision {
  std::vector<std::string> bytes;   // the sequences, each decoded as the winner
  std::vector<std::string> losers;  // the labels of the presses that send them and lose
  std::string reason;               // which key wins, and why
};

const std::vector<Collision>& collisions();

// The collision by which `press` sent `bytes` and lost, or nullptr.
const Collision* find_collision(const Press& press, const std::string& bytes);

}  // namespace terminals
