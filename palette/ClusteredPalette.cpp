#include "palette/ClusteredPalette.h"

#include <algorithm>

#include "palette/MedianCut.h"
#include "palette/NearestColorIndex.h"

namespace {

// Rounds stop once a round lowers the error by less than this fraction.
constexpr double kSmallGain = 0.002;
constexpr int kClusterCellBits = 4;

int Channel(uint32_t color, int c) { return int(color >> (16 - 8 * c)) & 0xFF; }

int SquaredDistance(uint32_t color, const uint8_t *rgb) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) {
    int d = Channel(color, c) - rgb[c];
    sum += d * d;
  }
  return sum;
}

// One k-means round; returns the squared error of the palette it started
// from. An entry left without colours moves to the colour that costs the
// most, so that no entry is wasted.
double KMeansRound(const std::vector<CColorHistogram::Entry> &histogram, int count,
                   CNearestColorIndex &nearest, KeptColors kept, RgbPalette *palette) {
  struct Sum {
    double rgb[3] = {};
    double weight = 0;
    const CColorHistogram::Entry *heaviest = nullptr;
  } sums[256];
  double error = 0;
  const CColorHistogram::Entry *worst = nullptr;
  double worstCost = -1;
  for (const CColorHistogram::Entry &entry : histogram) {
    int index = nearest.Nearest(entry.color);
    double weight = entry.count;
    double cost = weight * SquaredDistance(entry.color, palette->rgb[index]);
    error += cost;
    if (cost > worstCost) {
      worstCost = cost;
      worst = &entry;
    }
    for (int c = 0; c < 3; ++c) sums[index].rgb[c] += weight * Channel(entry.color, c);
    sums[index].weight += weight;
    if (!sums[index].heaviest || entry.count > sums[index].heaviest->count) sums[index].heaviest = &entry;
  }
  for (int i = 0; i < count; ++i) {
    const CColorHistogram::Entry *heaviest = sums[i].heaviest;
    if (kept == KeptColors::dominant && heaviest && 2.0 * heaviest->count > sums[i].weight) {
      for (int c = 0; c < 3; ++c) palette->rgb[i][c] = uint8_t(Channel(heaviest->color, c));
    } else if (sums[i].weight > 0) {
      for (int c = 0; c < 3; ++c)
        palette->rgb[i][c] = uint8_t(std::min(255.0, sums[i].rgb[c] / sums[i].weight + 0.5));
    } else if (worst) {
      for (int c = 0; c < 3; ++c) palette->rgb[i][c] = uint8_t(Channel(worst->color, c));
      worst = nullptr;  // one a round: the next worst is only known after it
    }
  }
  return error;
}

}  // namespace

int ClusteredPalette(const std::vector<CColorHistogram::Entry> &histogram,
                     const PaletteOptions &options, RgbPalette *palette) {
  int maxColors = std::min(std::max(options.maxColors, 1), 256);
  std::vector<HistogramBucket> buckets(histogram.size());
  for (size_t i = 0; i < histogram.size(); ++i) {
    uint32_t color = histogram[i].color, n = histogram[i].count;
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
  return RefineByKMeans(histogram, count, options.rounds, palette) ? count : 0;
}

bool RefineByKMeans(const std::vector<CColorHistogram::Entry> &histogram, int count, int rounds,
                    RgbPalette *palette, KeptColors kept) {
  // Each histogram colour is looked up once a round: large cells, few to
  // work out.
  CNearestColorIndex nearest(kClusterCellBits);
  double previous = 0;
  for (int round = 0; round < rounds; ++round) {
    if (!nearest.Reset(*palette, count)) return false;
    double error = KMeansRound(histogram, count, nearest, kept, palette);
    if (round > 0 && previous - error < kSmallGain * previous) break;
    previous = error;
  }
  return true;
}
