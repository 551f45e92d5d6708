// The index asked by several threads at once, each cell worked out by
// whichever reaches it first: every answer is still a full search's.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "palette/NearestColorIndex.h"

namespace {

int FullSearch(const RgbPalette &palette, int count, uint32_t color) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < count; ++i) {
    const int dr = int(color >> 16) - palette.rgb[i][0], dg = int((color >> 8) & 0xFF) - palette.rgb[i][1],
              db = int(color & 0xFF) - palette.rgb[i][2];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

TEST(NearestColorIndex, ThreadsSharingItAgreeWithAFullSearch) {
  constexpr int kThreads = 4;
  std::mt19937 random(7);
  RgbPalette palette;
  for (auto &entry : palette.rgb)
    for (uint8_t &channel : entry) channel = uint8_t(random());
  std::vector<uint32_t> colors(20000);
  for (uint32_t &color : colors) color = random() & 0xFFFFFF;
  // Every cell of the cube, then a few dark ones, then every cell again:
  // the cells of both palettes before must be forgotten.
  const struct Round {
    int count;
    uint32_t mask;
  } rounds[] = {{255, 0xFFFFFF}, {7, 0x1F1F1F}, {256, 0xFFFFFF}};
  CNearestColorIndex index(4);
  for (const Round &round : rounds) {
    SCOPED_TRACE(round.count);
    ASSERT_TRUE(index.Reset(palette, round.count));
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Each from its own start, all of them through every colour.
        for (size_t i = 0; i < colors.size(); ++i) {
          const uint32_t color = colors[(i + size_t(t) * colors.size() / kThreads) % colors.size()] & round.mask;
          if (index.Nearest(color) != FullSearch(palette, round.count, color)) ++wrong[size_t(t)];
        }
      });
    }
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
  }
}
