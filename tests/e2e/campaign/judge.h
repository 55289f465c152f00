// The judge: the invariants every run of the campaign must keep, each a named function; an outcome
// that no program can avoid (out_of_reach.h) is counted but not held against the run.
#pragma once

#include <string>
#include <vector>

#include "observation.h"
#include "out_of_reach.h"
#include "plan.h"

namespace campaign {

struct Verdict {
  const char* invariant;
  enum class Kind { held, broken, out_of_reach } kind = Kind::held;
  std::string detail;
  const OutOfReach* reach = nullptr;  // for out_of_reach
};

// Every invariant's verdict on one run.
std::vector<Verdict> judge(const Plan& plan, const Observation& seen);

}  // namespace campaign
