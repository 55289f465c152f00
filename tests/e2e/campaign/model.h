// The model of the demonstration: which ends a run may have, given what was sent to it and when.
// It follows the table of what happens in docs/signals.md, stated here once:
//   - with nothing sent, the ordinary exit: status 0;
//   - an interrupt event (SIGINT from outside or Ctrl+C outside a wait) runs the handler while it
//     is registered, after which the raise finds the default: status 3; between the two
//     registrations it leaves the run ordinary (0); once the raise has taken the handler, or a
//     second time, the process dies by SIGINT;
//   - SIGQUIT (Ctrl+\ too), SIGHUP (a hang-up too), SIGTERM and every other signal whose default
//     ends the process: death by that signal; but once the ordinary exit has begun, it ends as the
//     ordinary exit (0);
//   - a signal ignored at start does nothing; one blocked at start acts as if it were not;
//   - a signal that may have come before the runtime's start-up has run may have had its default
//     action: out of reach of any program;
//   - SIGPIPE, SIGXFSZ, SIGWINCH, SIGCONT, SIGCHLD, SIGURG, and the stops, end nothing;
//   - the console callback cannot be set up (too few descriptors, too little memory): status 13.
// A signal sent while the program was seen in a key wait comes before the ordinary exit, so it
// leaves no 0; one sent at any other moment may come at any point of the run.
#pragma once

#include <string>
#include <vector>

#include "exit_status.h"
#include "observation.h"
#include "out_of_reach.h"
#include "plan.h"

namespace campaign {

struct AllowedEnd {
  e2e::ExitStatus status;  // the core flag is the judge's
  std::string why;
  const OutOfReach* reach = nullptr;  // the end no program can avoid, where it is one
};

std::vector<AllowedEnd> allowed_ends(const Plan& plan, const Observation& seen);

// The signal's default action ends the process.
bool ends_by_default(int sig);
// The signal's default action leaves a core.
bool dumps_core_by_default(int sig);
bool ignored_at_start(const Plan& plan, int sig);
// Interrupt events that may have reached the program.
int interrupts_sent(const Plan& plan, const Observation& seen);

}  // namespace campaign
