// What one run of the campaign did and saw: the record the model and the judge read.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "exit_status.h"
#include "plan.h"

namespace campaign {

// A signal that may have reached the program: sent from outside, or made by the terminal from a
// key or a hang-up.
struct Sent {
  int sig;
  Moment moment;
  // Sent while the program was seen blocked in a key wait, with no write of its own held up: the
  // ordinary exit cannot have begun, so the signal comes before it.
  bool before_exit;
  // Sent before the runtime was seen to have started: the signal may have had the action it had
  // at exec.
  bool before_runtime;
};

// A stop seen whole: every thread of the program stopped.
struct StopSeen {
  int cause;  // the signal that stopped it, as far as the driver knows
  bool mode_as_before;
  std::string mode;
};

struct Observation {
  std::string start_error;             // the run could not be started
  std::string driver_error;            // the driver could not carry out the plan
  std::optional<e2e::ExitStatus> end;  // nothing: it did not end
  int keys_to_end = 0;                 // keys typed at waits, after the plan, for it to end
  std::vector<Sent> sent;
  std::vector<StopSeen> stops;
  bool hung_up = false;
  bool screen_seen = false;  // standard output was the terminal, and it was read to the end
  std::string screen;
  bool output_seen = false;  // standard output was a file or a pipe the test reads
  std::string output;
  std::optional<bool> mode_after_as_before;  // nothing: no terminal left to look at
  std::string mode_after;
  std::vector<pid_t> left_running;  // processes of the run's session after its end
  std::vector<std::string> transcript;
};

}  // namespace campaign
