// The frame median cut: colours that fit keep their exact values (the
// encoder then maps without slack), and a cut at the top level of a
// channel still parts the box.
#include "palette/BinnedMedianCut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

uint32_t Rgb(const RgbPalette &palette, int i) {
  return uint32_t(palette.rgb[i][0]) << 16 | uint32_t(palette.rgb[i][1]) << 8 | palette.rgb[i][2];
}

std::vector<CColorHistogram::Entry> DistinctColors(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::set<uint32_t> seen;
  std::vector<CColorHistogram::Entry> colors;
  while (colors.size() < count) {
    const uint32_t color = uint32_t(random()) & 0xFFFFFFu;
    if (seen.insert(color).second) colors.push_back({color, uint32_t(1 + random() % 1000)});
  }
  return colors;
}

}  // namespace

TEST(BinnedMedianCut, ColoursThatFitKeepTheirValues) {
  struct Case {
    const char *name;
    std::vector<CColorHistogram::Entry> colors;
    int maxColors;
  };
  const Case cases[] = {
      {"one colour", {{0x123456, 7}}, 256},
      {"one entry", {{0xFFFFFF, 1}}, 1},
      // The weighted median is the top level of red: the cut goes below it.
      {"median at the top level", {{0x000000, 1}, {0xFF0000, 1000}}, 2},
      {"median at the bottom level", {{0x000000, 1000}, {0xFF0000, 1}}, 2},
      {"one channel's levels", {{0x000010, 5}, {0x000011, 5}, {0x000012, 900}, {0x0000FF, 5}}, 4},
      {"a full palette", DistinctColors(256, 1), 256},
      {"fewer than the entries", DistinctColors(100, 2), 255},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CColorHistogram::Entry> colors = c.colors;
    RgbPalette palette;
    const int count = BinnedMedianCut(colors, c.maxColors, &palette);
    ASSERT_EQ(count, int(c.colors.size()));
    std::multiset<uint32_t> expected, got;
    for (const CColorHistogram::Entry &e : c.colors) expected.insert(e.color);
    for (int i = 0; i < count; ++i) got.insert(Rgb(palette, i));
    EXPECT_EQ(got, expected);
  }
}

TEST(BinnedMedianCut, ManyColoursFillEveryEntryWithWeightedMeans) {
  // Two colours in one entry: their mean by weight.
  std::vector<CColorHistogram::Entry> pair = {{0x000000, 1}, {0x0000FF, 3}};
  RgbPalette palette;
  ASSERT_EQ(BinnedMedianCut(pair, 1, &palette), 1);
  EXPECT_EQ(Rgb(palette, 0), 0x0000BFu);  // (255 * 3 + 0) / 4, rounded

  std::vector<CColorHistogram::Entry> colors = DistinctColors(5000, 3);
  for (int maxColors : {2, 16, 255, 256}) {
    SCOPED_TRACE(maxColors);
    std::vector<CColorHistogram::Entry> copy = colors;
    ASSERT_EQ(BinnedMedianCut(copy, maxColors, &palette), maxColors);
    std::set<uint32_t> entries;
    for (int i = 0; i < maxColors; ++i) entries.insert(Rgb(palette, i));
    EXPECT_EQ(entries.size(), size_t(maxColors)) << "every entry a box of its own";
  }
}
