/*
 * Each histogram entry becomes one median-cut bucket, and the resulting colours fill the palette's
 * first entries, which k-means then refines in place against the same histogram.
 */
#include "palette/ClusteredPalette.h"

#include <algorithm>

#include "palette/MedianCut.h"

namespace {

// c counts from red: for 0x123456, c = 1 shifts by 8 and gives 0x34.
int Channel(uint32_t color, int c) { return int(color >> (16 - 8 * c)) & 0xFF; }

}  // namespace

int ClusteredPalette(const std::vector<CColorHistogram::Entry> &histogram,
                     const PaletteOptions &options, RgbPalette *palette) {
  int maxColors = std::min(std::max(options.maxColors, 1), 256);
  std::vector<HistogramBucket> buckets(histogram.size());
  for (size_t i = 0; i < histogram.size(); ++i) {
    uint32_t color = histogram[i].color, n = histogram[i].count;
    // Widened before multiplying, as 255 times a 32-bit count can overflow 32 bits.
    buckets[i].red = uint64_t(Channel(color, 0)) * n;
    buckets[i].green = uint64_t(Channel(color, 1)) * n;
    buckets[i].blue = uint64_t(Channel(color, 2)) * n;
    buckets[i].count = n;
  }
  std::vector<RgbColor> start = MedianCut(buckets, maxColors);
  int count = int(start.size());
  for (int i = 0; i < count; ++i) {
    palette->rgb[i][0] = start[size_t(i)].red;
    palette->rgb[i][1] = start[size_t(i)].green;
    palette->rgb[i][2] = start[size_t(i)].blue;
  }
  // Fewer colours than entries: median cut gave each its own.
  if (count == 0 || histogram.size() <= size_t(maxColors)) return count;
  // On failure the palette has already been written to, so only the returned 0 tells.
  return RefineByKMeans(histogram, count, options.rounds, palette) ? count : 0;
}

bool RefineByKMeans(const std::vector<CColorHistogram::Entry> &histogram, int count, int rounds,
                    RgbPalette *palette, KeptColors kept) {
  // Lives for this call only, so its index and sums are allocated anew each time.
  CKMeansRefiner refiner;
  return refiner.Refine(histogram, count, rounds, palette, kept);
}
