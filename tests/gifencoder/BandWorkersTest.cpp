// Jobs of any number of parts, one after another: every part is called
// once, on a thread below Threads(), and Run returns once all have been
// (a part left to a thread that never woke would hang it).
#include "gifencoder/BandWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(BandWorkers, EveryPartOnceWhateverThePartsAJob) {
  CBandWorkers workers;
  for (int round = 0; round < 200; ++round) {
    const int parts = 1 + round % 19;  // fewer and more parts than threads
    std::vector<std::atomic<int>> calls(static_cast<size_t>(parts));
    std::atomic<bool> threadsInRange{true};
    workers.Run(parts, [&](int part, int thread) {
      calls[size_t(part)].fetch_add(1);
      if (thread < 0 || thread >= workers.Threads()) threadsInRange = false;
    });
    for (int part = 0; part < parts; ++part) ASSERT_EQ(calls[size_t(part)].load(), 1) << parts << " parts";
    EXPECT_TRUE(threadsInRange);
  }
}

}  // namespace
