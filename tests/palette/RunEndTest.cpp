// The SSE2 run scan against the scalar reference: rows of runs of every
// length round the scan's steps (1 to 20 pixels), colours that differ from
// their neighbours in one bit of one channel only, alpha that varies inside
// a run, every width up to past two steps and every start; both must end
// every run at the same pixel, which is what gives a pixel its index.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "palette/RunEnd.h"

namespace {

#if defined(__SSE2__)
TEST(RunEnd, Sse2EndsEveryRunWhereTheScalarScanDoes) {
  std::mt19937 random{7};
  for (int width = 1; width <= 40; ++width) {
    for (int trial = 0; trial < 50; ++trial) {
      std::vector<uint8_t> row(size_t(width) * 4);
      uint32_t color = random() & 0xFFFFFF;
      int left = 0;
      for (int x = 0; x < width; ++x) {
        if (left-- == 0) {
          color ^= 1u << (random() % 24);
          left = int(random() % 20);
        }
        uint32_t word = color | uint32_t(random()) << 24;
        std::memcpy(&row[size_t(x) * 4], &word, 4);
      }
      for (int x = 0; x < width; ++x) {
        const uint32_t at = palette::ColorAt(&row[size_t(x) * 4]);
        ASSERT_EQ(palette::RunEndSse2(row.data(), x, width, at), palette::RunEndScalar(row.data(), x, width, at))
            << "width " << width << ", from " << x;
      }
    }
  }
}
#endif

TEST(RunEnd, EndsAtTheFirstOtherColourOrTheRowsEnd) {
  // Alpha differs everywhere; colour 5 from pixel 3 to 11 of 13.
  std::vector<uint32_t> words(13);
  for (size_t x = 0; x < words.size(); ++x) words[x] = uint32_t(x) << 24 | (x >= 3 && x < 12 ? 5u : 0x10000u + x);
  const uint8_t *row = reinterpret_cast<const uint8_t *>(words.data());
  EXPECT_EQ(palette::RunEnd(row, 3, 13, 5), 12);
  EXPECT_EQ(palette::RunEnd(row, 11, 13, 5), 12);
  EXPECT_EQ(palette::RunEnd(row, 12, 13, 0x1000Cu), 13);
  EXPECT_EQ(palette::RunEnd(row, 5, 9, 5), 9);
}

}  // namespace
