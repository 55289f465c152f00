// What the suite makes of each press in each terminal: the console's codes, a press the terminal
// takes for itself, a collision the decoder decides, or a wrong result, which fails the suite.
#pragma once

#include <string>

#include "terminal_catalog.h"
#include "terminal_run.h"

namespace terminals {

enum class Verdict {
  console_codes,  // the viewer showed the PC console's codes for the press
  intercepted,    // the terminal took it for itself, as its catalog entry says
  not_pressed,    // the suite does not make it in this terminal, as its catalog entry says
  collision,      // its bytes are another key's too, and the decoder yields that key's codes
  wrong,          // none of these: a fault to mend
};

struct Judgement {
  Verdict verdict;
  std::string reason;  // why; for console_codes, what the terminal does besides, if anything
};

Judgement judge(const Terminal& terminal, const PressOutcome& outcome);

}  // namespace terminals
