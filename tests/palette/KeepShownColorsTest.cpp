// Keeping the colours on screen: which pixels keep their shown index, by
// distance and by run, and the quality curve that sets the tolerance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palette/KeepShownColors.h"
#include "palette/QualityTolerance.h"

namespace {

// One case: rows of distances written as text, '.' within the tolerance
// (its square exactly), 'x' just beyond it; the kept pixels the same way,
// 'k' kept, '-' fresh.
struct RunCase {
  const char *name;
  int width;
  int minRun;
  std::string distances;
  std::string kept;
};

TEST(KeepShownColors, ClosePixelsKeepTheirIndexInRunsOfAtLeastMinRun) {
  const int tolerance = 20;
  const RunCase cases[] = {
      {"every pixel close", 6, 3, "......", "kkkkkk"},
      {"none close", 6, 3, "xxxxxx", "------"},
      {"a run of minRun and one shorter", 8, 3, "...x..x.", "kkk-----"},
      {"runs at both ends of the row", 8, 2, "..xxxx..", "kk----kk"},
      {"minRun 1 keeps every close pixel", 5, 1, ".x.x.", "k-k-k"},
      {"a run within one row", 8, 3, "xx....xx", "--kkkk--"},
      {"the same pixels split by the end of a row", 4, 3, "xx....xx", "--------"},
  };
  for (const RunCase &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t pixels = c.distances.size();
    const int height = int(pixels) / c.width;
    std::vector<uint16_t> distances(pixels);
    std::vector<uint8_t> fresh(pixels, 1), shown(pixels, 2), kept(pixels, 0);
    for (size_t i = 0; i < pixels; ++i) distances[i] = uint16_t(tolerance * tolerance + (c.distances[i] == 'x'));
    KeepShownColors(fresh.data(), shown.data(), distances.data(), c.width, height, tolerance, c.minRun, kept.data());
    std::string got;
    for (uint8_t index : kept) got += index == 2 ? 'k' : index == 1 ? '-' : '?';
    EXPECT_EQ(got, c.kept);
  }
}

TEST(KeepShownColors, ToleranceZeroKeepsOnlyTheExactColour) {
  std::vector<uint16_t> distances{0, 1, 0, 0};
  std::vector<uint8_t> fresh(4, 1), shown(4, 2), kept(4);
  KeepShownColors(fresh.data(), shown.data(), distances.data(), 4, 1, 0, 1, kept.data());
  EXPECT_EQ(kept, (std::vector<uint8_t>{2, 1, 2, 2}));
}

TEST(DistancesToShown, MeasuresEachPixelAgainstThePaletteColourItShows) {
  RgbPalette palette;
  palette.rgb[3][0] = 10, palette.rgb[3][1] = 20, palette.rgb[3][2] = 30;  // red, green, blue
  palette.rgb[7][0] = palette.rgb[7][1] = palette.rgb[7][2] = 255;
  // Two rows of two pixels, BGRA with a row of padding each; alpha plays no part.
  const uint8_t bgra[] = {30, 20, 10, 0,   33, 24, 5, 99,   0, 0, 0, 0,    //
                          0, 0, 0, 255,    255, 255, 250, 7, 0, 0, 0, 0};
  const uint8_t shown[] = {3, 3, 7, 7};
  uint16_t distances[4];
  DistancesToShown(bgra, 12, 2, 2, palette, shown, distances);
  EXPECT_EQ(distances[0], 0);
  EXPECT_EQ(distances[1], 9 + 16 + 25);
  EXPECT_EQ(distances[2], 65535) << "3 x 255² clamps";
  EXPECT_EQ(distances[3], 25);
}

TEST(QualityTolerance, NoneAtFullQualityThenGrowingAsQualityFalls) {
  EXPECT_EQ(QualityTolerance(100), 0);
  EXPECT_EQ(QualityTolerance(250), 0);
  EXPECT_EQ(QualityTolerance(-5), QualityTolerance(0));
  EXPECT_GT(QualityTolerance(99), 0) << "every quality below 100 takes effect";
  for (int q = 0; q < 100; ++q) EXPECT_GE(QualityTolerance(q), QualityTolerance(q + 1)) << q;
  EXPECT_LE(QualityTolerance(0), 255);
}

}  // namespace
