// The process-wide runtime over the real platform: the deliveries that end the process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/runtime.h"

namespace {

void quiet(int) {}

// Each death test runs in a new copy of the test program, unless the environment chooses the style
// (GTEST_DEATH_TEST_STYLE): under an emulator the program cannot exec itself again.
class ProcessExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("GTEST_DEATH_TEST_STYLE") == nullptr) {
      GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
  }
};

TEST_F(ProcessExitTest, RaiseWithTheDefaultDispositionEndsWithThree) {
  EXPECT_EXIT(rt::raise(SIGINT), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(rt::raise(SIGBREAK), ::testing::ExitedWithCode(3), "");
}

TEST_F(ProcessExitTest, ASecondRaiseWithoutANewRegistrationEndsWithThree) {
  EXPECT_EXIT(
      {
        rt::signal(SIGINT, quiet);
        if (rt::raise(SIGINT) == 0) rt::raise(SIGINT);
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(ProcessExitTest, RaiseOfAnIgnoredSignalReturns) {
  EXPECT_EXIT(
      {
        rt::signal(SIGINT, SIG_IGN);
        std::exit(rt::raise(SIGINT) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
