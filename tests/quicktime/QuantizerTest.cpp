/*
 * Runs the palette quantiser on synthetic BGRA pictures and checks the palette and indices it
 * returns. Gradient makes lists of distinct colours, Picture repeats a list over the pixels, and
 * PaletteColor turns an index back into the 0xRRGGBB form of those lists. One test feeds four
 * pictures to a single quantiser, since its palette carries over from call to call; the other
 * compares chosen entries with a search of the whole palette.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/quicktime/flc/AdaptivePaletteQuantizer.h"

namespace {

// A BGRA picture whose pixel i has colour colors[i % colors.size()].
std::vector<uint8_t> Picture(const std::vector<uint32_t> &colors, int pixels) {
  std::vector<uint8_t> bgra(size_t(pixels) * 4);
  for (int i = 0; i < pixels; ++i) {
    uint32_t c = colors[size_t(i) % colors.size()];
    bgra[size_t(i) * 4 + 0] = uint8_t(c);
    bgra[size_t(i) * 4 + 1] = uint8_t(c >> 8);
    bgra[size_t(i) * 4 + 2] = uint8_t(c >> 16);
    bgra[size_t(i) * 4 + 3] = 0x77;  // alpha plays no part
  }
  return bgra;
}

uint32_t PaletteColor(const RgbPalette &palette, uint8_t index) {
  return uint32_t(palette.rgb[index][0]) << 16 | uint32_t(palette.rgb[index][1]) << 8 |
         palette.rgb[index][2];
}

// The multiplier is odd, so multiplying modulo 2^24 is one-to-one and the colours are all
// different for any count up to 2^24.
std::vector<uint32_t> Gradient(int count, uint32_t seed) {
  std::vector<uint32_t> colors;
  for (int i = 0; i < count; ++i) colors.push_back((uint32_t(i) * 2654435761u + seed) & 0xFFFFFF);
  return colors;
}

// Exact while the colours fit; used entries never change afterwards, so
// that pictures already written keep their colours when the palette grows.
TEST(AdaptivePaletteQuantizer, KeepsExactColoursAndUsedEntries) {
  CAdaptivePaletteQuantizer quantizer;
  const int width = 64, height = 48;
  std::vector<std::vector<uint32_t>> frames = {
      {0x000000, 0xFFFFFF},  // few colours
      Gradient(200, 7),      // still fits: exact
      Gradient(3000, 99),    // overflows: the rest by median cut
      Gradient(5000, 12345), // palette full: nearest only
  };
  RgbPalette before;
  // Marks entries that a pixel of an earlier frame was mapped to. Only these are compared with
  // before, so the first pass compares nothing.
  std::vector<bool> used(256, false);
  for (size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE(f);
    std::vector<uint8_t> bgra = Picture(frames[f], width * height);
    std::vector<uint8_t> indices(width * height);
    ASSERT_TRUE(quantizer.Quantize(bgra.data(), width * 4, width, height, indices.data()));
    const RgbPalette &palette = quantizer.Palette();
    for (int i = 0; i < 256; ++i) {
      if (used[size_t(i)]) {
        ASSERT_EQ(std::memcmp(palette.rgb[i], before.rgb[i], 3), 0) << "entry " << i;
      }
    }
    // The first two frames bring at most 2 + 200 = 202 colours, which fit the 256 entries
    // together.
    if (f < 2) {
      for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(PaletteColor(palette, indices[size_t(i)]), frames[f][size_t(i) % frames[f].size()]);
    }
    for (uint8_t index : indices) used[index] = true;
    before = palette;
  }
  EXPECT_EQ(quantizer.ColorsUsed(), 256);
}

TEST(AdaptivePaletteQuantizer, MapsEachPixelToItsNearestColour) {
  CAdaptivePaletteQuantizer quantizer;
  const int width = 100, height = 100;
  std::vector<uint8_t> bgra = Picture(Gradient(20000, 3), width * height);
  std::vector<uint8_t> indices(width * height);
  // Padded rows: the quantiser must honour rowBytes.
  const size_t rowBytes = width * 4 + 12;
  // Each row has 400 pixel bytes and 12 bytes of 0xEE. Stepping by 400 instead of 412 would read
  // padding as pixels from the second row on. The indices come back packed, one per pixel.
  std::vector<uint8_t> padded(rowBytes * height, 0xEE);
  for (int y = 0; y < height; ++y)
    std::memcpy(&padded[y * rowBytes], &bgra[size_t(y) * width * 4], width * 4);
  ASSERT_TRUE(quantizer.Quantize(padded.data(), rowBytes, width, height, indices.data()));
  const RgbPalette &palette = quantizer.Palette();
  auto distance = [&](const uint8_t *pixel, int index) {
    int dr = pixel[2] - palette.rgb[index][0], dg = pixel[1] - palette.rgb[index][1],
        db = pixel[0] - palette.rgb[index][2];
    return dr * dr + dg * dg + db * db;
  };
  // The step of 37 shares no factor with the width of 100, so the samples reach every column.
  for (int i = 0; i < width * height; i += 37) {
    const uint8_t *pixel = &bgra[size_t(i) * 4];
    int chosen = distance(pixel, indices[size_t(i)]);
    for (int j = 0; j < 256; ++j) ASSERT_LE(chosen, distance(pixel, j)) << "pixel " << i;
  }
}

}  // namespace
