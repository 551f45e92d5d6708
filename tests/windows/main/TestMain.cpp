// The main of every Windows test binary: GoogleTest's, and no exit while a
// thread is still starting (ThreadStartWatch.h says why).
#include <gtest/gtest.h>

#include "tests/windows/main/ThreadStartWatch.h"

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  WaitForStartingThreads(30000);
  return result;
}
