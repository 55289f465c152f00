// Carries out one plan on the real program through the end-to-end driver, and records what it did
// and what it saw.
#pragma once

#include "observation.h"
#include "plan.h"

namespace campaign {

Observation execute(const Plan& plan);

}  // namespace campaign
