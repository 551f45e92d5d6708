// Caches that follow one leader, each on a thread of its own beside the
// leader's: they answer for the leader's palette, and after it changes,
// once they follow it again, for the new one, not from what they kept.
#include "gifencoder/NearestColorCache.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

TEST(NearestColorCache, FollowersAnswerForTheLeadersPalette) {
  constexpr int kFollowers = 3;
  std::mt19937 random(11);
  std::vector<uint32_t> colors(20000);
  for (uint32_t &color : colors) color = random() & 0xFFFFFF;
  CNearestColorCache leader;
  std::vector<CNearestColorCache> followers(kFollowers);
  for (int count : {200, 90}) {
    SCOPED_TRACE(count);
    RgbPalette palette;
    for (auto &entry : palette.rgb)
      for (uint8_t &channel : entry) channel = uint8_t(random());
    ASSERT_TRUE(leader.Reset(palette, count));
    std::vector<std::vector<uint8_t>> answers(kFollowers + 1, std::vector<uint8_t>(colors.size()));
    const auto ask = [&](CNearestColorCache &cache, std::vector<uint8_t> &into) {
      for (size_t i = 0; i < colors.size(); ++i) into[i] = cache.Nearest(colors[i]);
    };
    std::vector<std::thread> threads;
    for (int f = 0; f < kFollowers; ++f) {
      threads.emplace_back([&, f] {
        if (followers[size_t(f)].Follow(leader)) ask(followers[size_t(f)], answers[size_t(f)]);
      });
    }
    ask(leader, answers[kFollowers]);
    for (std::thread &thread : threads) thread.join();
    // The same palette asked alone.
    CNearestColorCache alone;
    ASSERT_TRUE(alone.Reset(palette, count));
    std::vector<uint8_t> expected(colors.size());
    ask(alone, expected);
    for (int f = 0; f <= kFollowers; ++f) {
      size_t wrong = 0;
      for (size_t i = 0; i < colors.size(); ++i) wrong += answers[size_t(f)][i] != expected[i];
      EXPECT_EQ(wrong, 0u) << "cache " << f;
    }
  }
}
