// The viewer's command line: what it asks for, read by a pure function from the arguments, and the
// usage text, both made from one table of options.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "code_pages.h"

namespace viewer {

// What the command line asks the viewer to do.
struct CommandLine {
  enum class Action {
    show_keys,  // the viewer's work: a line per key press until Ctrl+D
    help,       // the usage on standard output
    version,    // the version on standard output
    misuse,     // `error` on standard error, then the usage
  };
  Action action = Action::show_keys;
  unsigned code_page = rt::kDefaultInputCodePage;  // the input code page the keys come in
  std::string error;                               // what was wrong, for misuse
};

// Reads the arguments after the program's name, in order: the first --help or --version decides;
// an unknown option, a missing, unexpected or repeated value, or any operand is misuse.
CommandLine read_command_line(std::span<const std::string_view> arguments);

// The usage: a synopsis line, a line on what the viewer does and a line per option, each within 80
// columns.
std::string usage();

}  // namespace viewer
