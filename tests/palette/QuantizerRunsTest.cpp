// The quantiser on pictures of runs and busy rows mixed, of awkward widths,
// with padded rows and alpha that varies inside a run: every pixel gets its
// nearest entry, and the final palette is exactly the mean of the colours
// mapped to each entry (which fails when a run's pixels are miscounted).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "palette/ClipPaletteQuantizer.h"

namespace {

int Distance(uint32_t color, const uint8_t *rgb) {
  int dr = int(color >> 16) - rgb[0], dg = int((color >> 8) & 0xFF) - rgb[1], db = int(color & 0xFF) - rgb[2];
  return dr * dr + dg * dg + db * db;
}

TEST(ClipPaletteQuantizer, RunsAndBusyRowsOfAnyWidthMapAndCountEveryPixel) {
  for (int width : {1, 2, 3, 5, 8, 9, 17, 130, 641}) {
    SCOPED_TRACE(width);
    const int height = 12;
    const size_t rowBytes = size_t(width) * 4 + 12;
    std::mt19937 random{uint32_t(width)};
    std::vector<uint32_t> colors(400);  // more than a palette holds
    for (uint32_t &c : colors) c = random() & 0xFFFFFF;

    CClipPaletteQuantizer quantizer;
    std::vector<std::vector<uint8_t>> pictures;
    for (int frame = 0; frame < 3; ++frame) {
      std::vector<uint8_t> bgra(rowBytes * height, 0xEE);  // padding: a colour of its own
      for (int y = 0; y < height; ++y) {
        // Rows alternate in pairs between runs (of 1 to 40 pixels) and
        // noise, so that both ways of mapping a row meet both kinds.
        bool runs = (y / 2) % 2 == 0;
        uint32_t color = 0;
        int left = 0;
        for (int x = 0; x < width; ++x) {
          if (!runs || left == 0) {
            color = colors[random() % colors.size()];
            left = 1 + int(random() % 40);
          }
          --left;
          uint8_t *p = &bgra[size_t(y) * rowBytes + size_t(x) * 4];
          p[0] = uint8_t(color);
          p[1] = uint8_t(color >> 8);
          p[2] = uint8_t(color >> 16);
          p[3] = uint8_t(random());
        }
      }
      pictures.push_back(bgra);
    }
    ASSERT_TRUE(quantizer.Learn(pictures[0].data(), rowBytes, width, height));

    uint64_t sums[256][4] = {};
    for (const std::vector<uint8_t> &bgra : pictures) {
      std::vector<uint8_t> indices(size_t(width) * height);
      int entries = quantizer.ColorsUsed();
      ASSERT_TRUE(quantizer.Quantize(bgra.data(), rowBytes, width, height, indices.data()));
      const RgbPalette &chosen = quantizer.ChosenPalette();
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const uint8_t *p = &bgra[size_t(y) * rowBytes + size_t(x) * 4];
          uint32_t color = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
          uint8_t index = indices[size_t(y) * width + x];
          ASSERT_LT(index, quantizer.ColorsUsed());
          for (int j = 0; j < entries; ++j) ASSERT_LE(Distance(color, chosen.rgb[index]), Distance(color, chosen.rgb[j]));
          for (int c = 0; c < 3; ++c) sums[index][c] += p[2 - c];
          ++sums[index][3];
        }
      }
    }
    for (int i = 0; i < 256; ++i) {
      if (!sums[i][3]) continue;
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(quantizer.Palette().rgb[i][c], (sums[i][c] + sums[i][3] / 2) / sums[i][3]) << "entry " << i;
    }
  }
}

}  // namespace
