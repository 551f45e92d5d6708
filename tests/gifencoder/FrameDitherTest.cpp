// The band ditherer against a black-and-white palette: the share of white
// a grey gets, and that a band's result does not depend on what the thread
// dithered before it. How it keeps still areas is checked on whole
// animations (check_gifenc_dither.py).
#include "gifencoder/FrameDither.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;
const uint32_t kEntries[2] = {kBlack, kWhite};

struct BlackAndWhite {
  BlackAndWhite() {
    RgbPalette palette;
    for (int c = 0; c < 3; ++c) palette.rgb[1][c] = 0xFF;
    EXPECT_TRUE(nearest.Reset(palette, 2));
  }
  // The rows of a band dithered: what each pixel shows.
  std::vector<uint32_t> Band(CBandDither &dither, GifDither form, int firstRow, int rows, int width, uint32_t grey) {
    EXPECT_TRUE(dither.StartBand(form, kEntries, 2, 1, width));
    std::vector<uint32_t> shown;
    for (int y = firstRow; y < firstRow + rows; ++y) {
      dither.StartRow(y);
      for (int x = 0; x < width; ++x) {
        const uint32_t target = dither.Target(x, grey, nearest);
        shown.push_back(kEntries[nearest.Nearest(target)]);
        dither.Shown(x, target, shown.back());
      }
    }
    return shown;
  }
  CNearestColorCache nearest;
};

int WhiteCount(const std::vector<uint32_t> &shown) {
  int white = 0;
  for (uint32_t color : shown) white += color == kWhite;
  return white;
}

// A grey level shows white in its share of the pixels (to a pixel in 64),
// and black and white themselves are never mixed.
TEST(FrameDither, GreyShowsWhiteInItsShare) {
  BlackAndWhite palette;
  for (GifDither form : {GifDither::ordered, GifDither::diffusion}) {
    for (int level : {0, 1, 32, 100, 128, 200, 254, 255}) {
      CBandDither dither;
      // Ordered: one tile of the matrix; diffusion: a band long enough to
      // settle, judged per 64 pixels.
      const int width = form == GifDither::ordered ? 8 : 64, rows = 8;
      const uint32_t grey = uint32_t(level) * 0x010101u;
      const std::vector<uint32_t> shown = palette.Band(dither, form, 0, rows, width, grey);
      const double pixels = double(shown.size());
      const double slack = level == 0 || level == 255 ? 0 : pixels / 64;
      EXPECT_NEAR(WhiteCount(shown), level * pixels / 255, slack) << "form " << int(form) << ", level " << level;
    }
  }
}

// The ordered pattern belongs to the picture's coordinates: rows 8 apart
// show the same, and a band starting mid-pattern shows the rows it covers.
TEST(FrameDither, OrderedPatternIsFixedToThePicture) {
  BlackAndWhite palette;
  CBandDither dither;
  const std::vector<uint32_t> whole = palette.Band(dither, GifDither::ordered, 0, 16, 8, 0x606060);
  const std::vector<uint32_t> lower = palette.Band(dither, GifDither::ordered, 3, 8, 8, 0x606060);
  EXPECT_EQ(std::vector<uint32_t>(whole.begin(), whole.begin() + 64),
            std::vector<uint32_t>(whole.begin() + 64, whole.end()));
  EXPECT_EQ(lower, std::vector<uint32_t>(whole.begin() + 24, whole.begin() + 88));
}

// Bands are mapped on any thread in any order: a band owes nothing to the
// one its ditherer did before.
TEST(FrameDither, DiffusionBandIsIndependentOfTheBandBefore) {
  BlackAndWhite palette;
  CBandDither fresh, used;
  const std::vector<uint32_t> expected = palette.Band(fresh, GifDither::diffusion, 32, 4, 40, 0x505050);
  palette.Band(used, GifDither::diffusion, 0, 32, 40, 0xA0A0A0);
  palette.Band(used, GifDither::diffusion, 0, 5, 7, 0x303030);  // a narrower picture in between
  EXPECT_EQ(palette.Band(used, GifDither::diffusion, 32, 4, 40, 0x505050), expected);
}

}  // namespace
