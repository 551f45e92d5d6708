// The quantiser's parts against plain, slow restatements of what they
// promise: the nearest entry by full search, counts by summing, errors by
// measuring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "palette/ClipPaletteQuantizer.h"
#include "palette/ClusteredPalette.h"
#include "palette/ColorHistogram.h"
#include "palette/NearestColorIndex.h"

namespace {

uint32_t Rgb(const uint8_t *rgb) { return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]; }

int Distance(uint32_t color, const uint8_t *rgb) {
  int dr = int(color >> 16) - rgb[0], dg = int((color >> 8) & 0xFF) - rgb[1], db = int(color & 0xFF) - rgb[2];
  return dr * dr + dg * dg + db * db;
}

// A BGRA picture of the given colours, pixel i of colour colors[i % size].
std::vector<uint8_t> Picture(const std::vector<uint32_t> &colors, size_t pixels) {
  std::vector<uint8_t> bgra(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t c = colors[i % colors.size()];
    bgra[i * 4 + 0] = uint8_t(c);
    bgra[i * 4 + 1] = uint8_t(c >> 8);
    bgra[i * 4 + 2] = uint8_t(c >> 16);
    bgra[i * 4 + 3] = 0x5A;  // alpha plays no part
  }
  return bgra;
}

std::vector<uint32_t> RandomColors(size_t count, uint32_t seed, uint32_t mask = 0xFFFFFF) {
  std::mt19937 random(seed);
  std::vector<uint32_t> colors(count);
  for (uint32_t &c : colors) c = random() & mask;
  return colors;
}

// Squared error of mapping `bgra` to `indices` with `palette`.
double Error(const std::vector<uint8_t> &bgra, const std::vector<uint8_t> &indices, const RgbPalette &palette) {
  double error = 0;
  for (size_t i = 0; i < indices.size(); ++i) {
    uint32_t color = uint32_t(bgra[i * 4 + 2]) << 16 | uint32_t(bgra[i * 4 + 1]) << 8 | bgra[i * 4];
    error += Distance(color, palette.rgb[indices[i]]);
  }
  return error;
}

TEST(NearestColorIndex, AgreesWithAFullSearchTiesIncluded) {
  struct Case {
    const char *name;
    std::vector<uint32_t> colors;
  };
  std::vector<uint32_t> clustered = RandomColors(256, 5, 0x1F3F1F);  // crowded, with repeats
  std::vector<uint32_t> grid;  // equidistant entries: many exact ties
  for (uint32_t r = 0; r < 256; r += 51)
    for (uint32_t g = 0; g < 256; g += 51)
      for (uint32_t b = 0; b < 256; b += 102) grid.push_back(r << 16 | g << 8 | b);
  const Case cases[] = {{"one entry", {0x808080}},
                        {"random", RandomColors(256, 1)},
                        {"clustered", clustered},
                        {"grid", grid},
                        {"corners", {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RgbPalette palette;
    for (size_t i = 0; i < c.colors.size(); ++i) {
      palette.rgb[i][0] = uint8_t(c.colors[i] >> 16);
      palette.rgb[i][1] = uint8_t(c.colors[i] >> 8);
      palette.rgb[i][2] = uint8_t(c.colors[i]);
    }
    int count = int(c.colors.size());
    std::vector<uint32_t> probes = RandomColors(20000, 9);
    probes.insert(probes.end(), c.colors.begin(), c.colors.end());
    for (uint32_t color : {0x000000u, 0xFFFFFFu, 0x7F7F7Fu, 0x808080u}) probes.push_back(color);
    for (int cellBits : {3, 4, 5}) {
      CNearestColorIndex index(cellBits);
      ASSERT_TRUE(index.Reset(palette, count));
      for (uint32_t color : probes) {
        int best = 0;
        for (int i = 1; i < count; ++i)
          if (Distance(color, palette.rgb[i]) < Distance(color, palette.rgb[best])) best = i;
        ASSERT_EQ(index.Nearest(color), best) << std::hex << color << " cells of " << cellBits << " bits";
      }
    }
  }
}

TEST(ColorHistogram, CountsEveryPixelAndCoarsensPastItsLimit) {
  const size_t width = 300, height = 200;
  for (size_t limit : {size_t(1) << 20, size_t(1000)}) {
    SCOPED_TRACE(limit);
    std::vector<uint32_t> colors = RandomColors(5000, 3);
    colors.insert(colors.end(), 5000, 0x123456);  // long runs of one colour
    std::vector<uint8_t> bgra = Picture(colors, width * height);
    CColorHistogram histogram(limit);
    ASSERT_TRUE(histogram.Add(bgra.data(), width * 4, int(width), int(height)));
    ASSERT_TRUE(histogram.Add(bgra.data(), width * 4, int(width), int(height / 2)));
    uint64_t total = 0;
    std::vector<CColorHistogram::Entry> entries = histogram.Entries();
    for (const CColorHistogram::Entry &e : entries) total += e.count;
    EXPECT_EQ(total, width * height * 3 / 2);
    EXPECT_LE(entries.size(), limit);
    if (histogram.DroppedBits() == 0) {
      EXPECT_EQ(entries.size(), std::set<uint32_t>(colors.begin(), colors.end()).size());
    } else {
      // Coarse cells: every colour lies within its cell.
      int half = 1 << (histogram.DroppedBits() - 1);
      for (const CColorHistogram::Entry &e : entries)
        for (int shift : {0, 8, 16}) EXPECT_EQ(int(e.color >> shift & 0xFF) % (2 * half), half);
    }
  }
}

TEST(ClusteredPalette, ExactForFewColoursAndRefinementOnlyLowersTheError) {
  std::vector<uint32_t> few = RandomColors(200, 11);
  std::vector<uint8_t> bgra = Picture(few, 200 * 7);
  CColorHistogram histogram;
  ASSERT_TRUE(histogram.Add(bgra.data(), 200 * 4, 200, 7));
  RgbPalette palette;
  ASSERT_EQ(ClusteredPalette(histogram.Entries(), PaletteOptions(), &palette), 200);
  std::vector<uint32_t> got;
  for (int i = 0; i < 200; ++i) got.push_back(Rgb(palette.rgb[i]));
  std::sort(got.begin(), got.end());
  std::sort(few.begin(), few.end());
  EXPECT_EQ(got, few);

  // Many colours: the squared error falls as rounds are added.
  histogram.Clear();
  std::vector<uint32_t> many = RandomColors(30000, 12, 0xFFF0FF);
  std::vector<uint8_t> picture = Picture(many, 30000);
  ASSERT_TRUE(histogram.Add(picture.data(), 30000 * 4, 30000, 1));
  double previous = 0;
  for (int rounds : {0, 1, 4}) {
    PaletteOptions options;
    options.rounds = rounds;
    ASSERT_EQ(ClusteredPalette(histogram.Entries(), options, &palette), 256);
    CNearestColorIndex index;
    ASSERT_TRUE(index.Reset(palette, 256));
    double error = 0;
    for (uint32_t color : many) error += Distance(color, palette.rgb[index.Nearest(color)]);
    if (rounds) {
      EXPECT_LT(error, previous) << rounds << " rounds";
    }
    previous = error;
  }
}

// An entry that one colour covers more than half of takes that colour
// when asked to, else the mean of its colours.
TEST(ClusteredPalette, DominantColoursAreKeptExactly) {
  struct Case {
    uint32_t heavyCount, lightCount;
    KeptColors kept;
    uint32_t entry;
  } cases[] = {
      {70, 30, KeptColors::means, 0xFD0001},     // 1.2 levels of blue
      {70, 30, KeptColors::dominant, 0xFD0000},  // the flat colour itself
      {50, 50, KeptColors::dominant, 0xFD0002},  // no colour dominates: the mean
  };
  for (const Case &c : cases) {
    const std::vector<CColorHistogram::Entry> histogram{{0xFD0000, c.heavyCount}, {0xFD0004, c.lightCount}};
    RgbPalette palette{};
    palette.rgb[0][0] = 0xFD;
    palette.rgb[0][2] = 0x02;
    ASSERT_TRUE(RefineByKMeans(histogram, 1, 1, &palette, c.kept));
    EXPECT_EQ(Rgb(palette.rgb[0]), c.entry) << c.heavyCount << " of " << c.heavyCount + c.lightCount;
  }
}

// Clips of at most 256 colours in all come out exact, also when colours
// arrive only after the palette was chosen; the indices of a picture do not
// depend on what comes after it.
TEST(ClipPaletteQuantizer, ExactWhileTheColoursFitAndStableIndices) {
  const int width = 40, height = 30;
  std::vector<std::vector<uint32_t>> clip = {{0x000000, 0xFFFFFF}, RandomColors(100, 21), RandomColors(150, 22)};
  CClipPaletteQuantizer quantizer;
  std::vector<uint8_t> first = Picture(clip[0], width * height);
  ASSERT_TRUE(quantizer.Learn(first.data(), width * 4, width, height));
  std::vector<std::vector<uint8_t>> mapped;
  for (const std::vector<uint32_t> &colors : clip) {
    std::vector<uint8_t> bgra = Picture(colors, width * height), indices(width * height);
    ASSERT_TRUE(quantizer.Quantize(bgra.data(), width * 4, width, height, indices.data()));
    mapped.push_back(indices);
  }
  for (size_t f = 0; f < clip.size(); ++f)
    for (size_t i = 0; i < mapped[f].size(); ++i)
      ASSERT_EQ(Rgb(quantizer.Palette().rgb[mapped[f][i]]), clip[f][i % clip[f].size()]) << f << " " << i;
  EXPECT_EQ(quantizer.ColorsUsed(), 252);
}

// Many colours: each pixel goes to its nearest entry of those chosen when
// it was mapped, and the final colours (the means of what each entry took)
// lower the error further. A colour that shows up only after the palette
// was chosen, far from every entry, gets a kept entry of its own.
TEST(ClipPaletteQuantizer, NearestEntriesMeansAndLateColours) {
  const int width = 128, height = 64;
  const uint32_t late = 0xFF0000;  // far from the learnt colours, which have no red
  CClipPaletteQuantizer quantizer;
  std::vector<std::vector<uint8_t>> pictures, mapped;
  for (uint32_t seed : {31u, 32u, 33u, 34u}) {
    std::vector<uint32_t> colors = RandomColors(4000, seed, 0x00FFFF);
    if (seed > 31) colors.insert(colors.end(), 2000, late);
    pictures.push_back(Picture(colors, width * height));
  }
  ASSERT_TRUE(quantizer.Learn(pictures[0].data(), width * 4, width, height));
  std::vector<int> entries;  // chosen when each picture was mapped
  for (const std::vector<uint8_t> &bgra : pictures) {
    // Padded rows: rowBytes is honoured.
    const size_t rowBytes = width * 4 + 8;
    std::vector<uint8_t> padded(rowBytes * height, 0xEE), indices(width * height);
    for (int y = 0; y < height; ++y) std::memcpy(&padded[y * rowBytes], &bgra[size_t(y) * width * 4], width * 4);
    entries.push_back(quantizer.ColorsUsed());
    ASSERT_TRUE(quantizer.Quantize(padded.data(), rowBytes, width, height, indices.data()));
    mapped.push_back(indices);
  }
  const RgbPalette &chosen = quantizer.ChosenPalette();
  double chosenError = 0, finalError = 0;
  for (size_t f = 1; f < pictures.size(); ++f) {
    for (size_t i = 0; i < mapped[f].size(); i += 7) {
      const uint8_t *p = &pictures[f][i * 4];
      uint32_t color = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      for (int j = 0; j < entries[f]; ++j)
        ASSERT_LE(Distance(color, chosen.rgb[mapped[f][i]]), Distance(color, chosen.rgb[j]));
    }
    chosenError += Error(pictures[f], mapped[f], chosen);
    finalError += Error(pictures[f], mapped[f], quantizer.Palette());
  }
  EXPECT_LT(finalError, chosenError);
  // The late colour is mapped to a far entry in the picture that brings
  // it, and exactly from the next one on.
  size_t where = 4000;  // a pixel of the late colour
  EXPECT_GT(Distance(late, chosen.rgb[mapped[1][where]]), 3 * 14 * 14);
  EXPECT_EQ(Rgb(quantizer.Palette().rgb[mapped[2][where]]), late);
  EXPECT_EQ(Rgb(quantizer.Palette().rgb[mapped[3][where]]), late);
}

}  // namespace
