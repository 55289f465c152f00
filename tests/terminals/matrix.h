// The matrix of docs/terminals.md: terminal by press, with the bytes each terminal sent, the codes
// where they are not the console's, and the reasons.
#pragma once

#include <string>
#include <vector>

#include "terminal_run.h"

namespace terminals {

// The whole page, from the outcomes of every terminal in the catalog's order. `versions` holds the
// Debian version of each terminal's package, in the same order.
std::string render_matrix(const std::vector<TerminalOutcome>& outcomes,
                          const std::vector<std::string>& versions);

// Bytes as the matrix shows them: \e for ESC, ^X for the other control bytes, \xNN above 127.
std::string shown_bytes(const std::string& bytes);

}  // namespace terminals
