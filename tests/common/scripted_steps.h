// A run as a list of steps, so that a table of cases can say what happens and what must be seen.
// Each step carries its own name and what it does, so that a step is written in one place; the
// suites make their steps for their own kind of run.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace test_tables {

// One step on a run of type Run: it does something to the run or waits for something in it, and
// fails when that does not happen as it says.
template <typename Run>
struct BasicStep {
  const char* name;
  std::function<::testing::AssertionResult(Run&)> perform;
};

// A step that does something to the run which cannot fail.
template <typename Run, typename Act>
BasicStep<Run> action(const char* name, Act act) {
  return {name, [act = std::move(act)](Run& run) {
            act(run);
            return ::testing::AssertionSuccess();
          }};
}

// Plays the steps in order; fails at the first that does not happen as it says, giving its place
// and name.
template <typename Run>
::testing::AssertionResult play_steps(Run& run, const std::vector<BasicStep<Run>>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (auto result = steps[i].perform(run); !result) {
      return ::testing::AssertionFailure()
             << "step " << i + 1 << " (" << steps[i].name << "): " << result.message();
    }
  }
  return ::testing::AssertionSuccess();
}

// A step in a failure message about a test's parameter: its name.
template <typename Run>
void PrintTo(const BasicStep<Run>& step, std::ostream* out) {
  *out << step.name;
}

}  // namespace test_tables
