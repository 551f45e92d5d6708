// Median cut over a colour histogram: splits the colour cloud into boxes,
// always the box whose widest channel holds the most squared error, at the
// weighted median, and gives each box's mean colour.
#pragma once

#include <cstdint>
#include <vector>

struct HistogramBucket {
  uint64_t red = 0, green = 0, blue = 0;  // sums of the colours counted
  uint32_t count = 0;
};

struct RgbColor {
  uint8_t red, green, blue;
};

// At most `colors` representatives of the non-empty buckets.
std::vector<RgbColor> MedianCut(const std::vector<HistogramBucket> &buckets, int colors);
