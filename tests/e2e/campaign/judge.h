// The judge: the invariants every run of the campaign must keep, each a named function, and the
// outcomes that no program can avoid, which are counted but not held against it.
#pragma once

#include <string>
#include <vector>

#include "observation.h"
#include "plan.h"

namespace campaign {

// Outcomes out of reach of any program, with the reason. A run that meets one is not failed for
// the invariant it touches.
struct OutOfReach {
  const char* name;
  const char* reason;
};

inline constexpr OutOfReach kKilled = {
    "SIGKILL",
    "SIGKILL cannot be caught: nothing of the program runs before the process is gone, "
    "so a wait's mode stays on the terminal"};
inline constexpr OutOfReach kStoppedUncaught = {
    "SIGSTOP",
    "SIGSTOP cannot be caught: the process stops with the terminal in the mode its wait "
    "set, and sets it again only once continued"};
inline constexpr OutOfReach kBeforeTheRuntime = {
    "a signal before the runtime's first instruction",
    "until the runtime's start-up has run, every signal has the action it had at exec: a default "
    "that dumps core (SIGQUIT, SIGSYS, SIGXCPU) does so, and a program that cannot even be loaded "
    "(too little address space) ends before any code of its own"};

inline const OutOfReach* const kOutOfReach[] = {&kKilled, &kStoppedUncaught, &kBeforeTheRuntime};

struct Verdict {
  const char* invariant;
  enum class Kind { held, broken, out_of_reach } kind = Kind::held;
  std::string detail;
  const OutOfReach* reach = nullptr;  // for out_of_reach
};

// Every invariant's verdict on one run.
std::vector<Verdict> judge(const Plan& plan, const Observation& seen);

}  // namespace campaign
