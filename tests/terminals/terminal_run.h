// One run of the viewer in one terminal emulator on a virtual X display of its own: the suite's
// presses made with X key events, and for each the bytes the terminal sent and the codes the
// viewer showed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pc_presses.h"
#include "terminal_catalog.h"

namespace terminals {

struct PressOutcome {
  const Press* press;
  bool pressed = false;  // false: the catalog says the suite does not make it
  std::string bytes;     // what the terminal sent for it
  Codes codes;           // what the viewer showed for it, all its lines together
};

struct TerminalOutcome {
  const Terminal* terminal;
  std::string skipped;  // why the terminal could not run here; empty when it ran
  std::string broken;   // why the run broke off before its last press; empty when it did not
  std::vector<PressOutcome> presses;  // those made before the run ended or broke off
};

struct RunSetup {
  std::string viewer;     // the viewer's path
  std::string directory;  // an empty directory of the run's own
};

// The whole of a file, empty when it cannot be read.
std::string read_file(const std::string& path);

// Runs the viewer in `terminal`, makes every press of the suite and ends the viewer. Never throws:
// what goes wrong is in the outcome.
TerminalOutcome run_terminal(const Terminal& terminal, const RunSetup& setup);

}  // namespace terminals
