// A session of the key-code viewer on its terminal, as the tests drive it: its banner, then keys,
// then Ctrl+D, which ends it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

namespace e2e {

// The viewer's first line on the terminal.
inline const std::string kBanner =
    "Press keys to see their codes, as the PC console reports them. Ctrl+D ends.\r\n";

// The viewer shows its banner and comes to wait for a key.
inline ::testing::AssertionResult begins(ProgramRun& run) {
  if (auto shown = run.shows(kBanner); !shown) return shown;
  return run.waits_quietly();
}

// Ctrl+D ends the viewer, which shows its line and ends with status 0, nothing on standard error.
inline void ends_by_ctrl_d(ProgramRun& run) {
  run.type("\x04");
  EXPECT_TRUE(run.shows("4  Ctrl+D\r\n"));
  EXPECT_EQ(run.end(), exited(0));
  EXPECT_EQ(run.errors(), "");
}

}  // namespace e2e
