// One run of the campaign as its seed and number draw it: the environment the program starts in
// and what is done to it, in order. The same seed and run number always draw the same plan.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "program_run.h"

namespace campaign {

// When an action comes.
enum class Moment {
  at_start,   // at once after the start, before the program may have run any code of its own
  at_wait,    // once the program is seen blocked in a key wait, all typed read
  at_random,  // after a random pause, wherever the program is
};

enum class KeyClass {
  plain,
  control,
  nul,
  del,
  whole_escape,
  partial_escape,
  garbage_escape,
  utf8_fragment,
  long_paste,
  interrupt_char,  // Ctrl+C: a key during a wait, the interrupt outside one
  break_char,      // Ctrl+\: the quit character, always
  suspend_char,    // Ctrl+Z: a key during a wait, a stop outside one
};

enum class ActionKind {
  keys,                // one or more keys typed at once
  signal,              // a signal from outside
  stop,                // a stopping signal, the stop looked at, then SIGCONT
  continue_then_stop,  // SIGCONT and at once SIGTSTP, the stop looked at, then SIGCONT
  resize,              // the window's size changes
  hang_up,             // the terminal goes away
  resume_output,       // the terminal's stopped output goes on
  release_output,      // the test begins to read its stalled pipe
};

struct Action {
  ActionKind kind = ActionKind::keys;
  Moment moment = Moment::at_random;
  std::vector<KeyClass> key_classes;  // for keys, one per key in the order typed
  std::string bytes;                  // for keys
  int sig = 0;                        // for signal and stop
};

struct Environment {
  bool terminal = true;
  bool foreground_job = false;
  bool hang_up_signalled = true;
  e2e::Stream input = e2e::Stream::terminal;
  e2e::Stream output = e2e::Stream::terminal;
  std::vector<int> ignored;
  std::vector<int> blocked;
  std::vector<e2e::ResourceLimit> limits;
};

struct Plan {
  std::uint64_t seed = 0;
  int run = 0;
  Environment environment;
  std::vector<Action> actions;
};

// What the drawing needs to know of this build and machine.
struct Drawing {
  // Not under a sanitizer, whose runtime needs address space and descriptors of its own, and
  // (ThreadSanitizer's) writes a file of its own at start, which a file size limit of 0 forbids.
  bool small_limits = false;
  rlim_t smallest_address_space = 0;  // in which the program comes to its first wait
};

Plan draw_plan(std::uint64_t seed, int run, const Drawing& drawing);

const char* name(KeyClass keys);
const char* name(e2e::Stream stream);
const char* name(Moment moment);
const char* name(ActionKind kind);
std::string signal_name(int sig);
std::string describe(const Environment& environment);
std::string describe(const Action& action);

}  // namespace campaign
