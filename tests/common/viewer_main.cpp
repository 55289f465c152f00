// The main of a test of the key-code viewer: the end-to-end driver runs the program its environment
// names, here the viewer of this build (VIEWER_PATH).
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("E2E_PROGRAM", VIEWER_PATH, 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
