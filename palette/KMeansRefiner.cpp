#include "palette/KMeansRefiner.h"

#include <algorithm>
#include <new>

namespace {

// Rounds stop once a round lowers the error by less than this fraction.
constexpr double kSmallGain = 0.002;
// Each histogram colour is looked up once a round: large cells, few to
// work out.
constexpr int kClusterCellBits = 4;
// Colours a part holds at least, and the parts at most: a part's colours
// lie in neighbouring cells, so that each thread works out few of them.
constexpr size_t kPartColors = 512;
constexpr int kMostParts = 16;
// Counts at which the parts' sums stop being whole numbers below 2^53.
constexpr uint64_t kExactPixels = uint64_t(1) << 32;

int Channel(uint32_t color, int c) { return int(color >> (16 - 8 * c)) & 0xFF; }

int SquaredDistance(uint32_t color, const uint8_t *rgb) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) {
    int d = Channel(color, c) - rgb[c];
    sum += d * d;
  }
  return sum;
}

// The cell of kClusterCellBits levels a side that holds the colour.
size_t CellOf(uint32_t color) {
  constexpr int kAxisBits = 8 - kClusterCellBits;
  return size_t(Channel(color, 0) >> kClusterCellBits) << (2 * kAxisBits) |
         size_t(Channel(color, 1) >> kClusterCellBits) << kAxisBits | size_t(Channel(color, 2) >> kClusterCellBits);
}

// Whether the colour at histogram index a outweighs the one at b (-1:
// none), the first in the histogram on a tie: as the colours come one
// after another in one part.
bool Heavier(const std::vector<CColorHistogram::Entry> &histogram, int a, int b) {
  return b < 0 || histogram[size_t(a)].count > histogram[size_t(b)].count ||
         (histogram[size_t(a)].count == histogram[size_t(b)].count && a < b);
}

bool Costlier(double cost, int index, double otherCost, int other) {
  return other < 0 || cost > otherCost || (cost == otherCost && index < other);
}

}  // namespace

CKMeansRefiner::CKMeansRefiner(int threadCount, PartRunner partRunner)
    : threads(std::max(1, threadCount)),
      runner(std::move(partRunner)),
      nearest(size_t(threads)),
      nearestRound(size_t(threads), 0) {}

CKMeansRefiner::~CKMeansRefiner() = default;

int CKMeansRefiner::PlanParts(const std::vector<CColorHistogram::Entry> &histogram) {
  uint64_t pixels = 0;
  for (const CColorHistogram::Entry &entry : histogram) pixels += entry.count;
  const size_t colors = histogram.size();
  const int count = runner && threads > 1 && pixels < kExactPixels
                        ? int(std::min<size_t>(kMostParts, std::max<size_t>(1, colors / kPartColors)))
                        : 1;
  order.resize(colors);
  if (count == 1) {
    for (size_t i = 0; i < colors; ++i) order[i] = uint32_t(i);
  } else {
    // By cell, a counting sort.
    std::vector<uint32_t> starts((size_t(1) << (3 * (8 - kClusterCellBits))) + 1, 0);
    for (const CColorHistogram::Entry &entry : histogram) ++starts[CellOf(entry.color) + 1];
    for (size_t cell = 1; cell < starts.size(); ++cell) starts[cell] += starts[cell - 1];
    for (size_t i = 0; i < colors; ++i) order[starts[CellOf(histogram[i].color)]++] = uint32_t(i);
  }
  partStarts.resize(size_t(count) + 1);
  for (int part = 0; part <= count; ++part) partStarts[size_t(part)] = colors * size_t(part) / size_t(count);
  partSums.resize(size_t(count));
  return count;
}

void CKMeansRefiner::SumPart(const std::vector<CColorHistogram::Entry> &histogram, int part, int thread,
                             const RgbPalette &palette, int count) {
  std::unique_ptr<CNearestColorIndex> &index = nearest[size_t(thread)];
  if (!index) index.reset(new (std::nothrow) CNearestColorIndex(kClusterCellBits));
  if (!index) {
    failed = true;
    return;
  }
  if (nearestRound[size_t(thread)] != rounds) {
    nearestRound[size_t(thread)] = 0;
    if (!index->Reset(palette, count)) {
      failed = true;
      return;
    }
    nearestRound[size_t(thread)] = rounds;
  }
  Sums &sums = partSums[size_t(part)];
  std::fill(&sums.rgb[0][0], &sums.rgb[0][0] + 3 * 256, 0.0);
  std::fill(sums.weight, sums.weight + 256, 0.0);
  std::fill(sums.heaviest, sums.heaviest + 256, -1);
  sums.error = 0;
  sums.worstCost = -1;
  sums.worst = -1;
  for (size_t i = partStarts[size_t(part)]; i < partStarts[size_t(part) + 1]; ++i) {
    const int at = int(order[i]);
    const CColorHistogram::Entry &entry = histogram[size_t(at)];
    const int nearestIndex = index->Nearest(entry.color);
    const double weight = entry.count;
    const double cost = weight * SquaredDistance(entry.color, palette.rgb[nearestIndex]);
    sums.error += cost;
    if (Costlier(cost, at, sums.worstCost, sums.worst)) {
      sums.worstCost = cost;
      sums.worst = at;
    }
    for (int c = 0; c < 3; ++c) sums.rgb[nearestIndex][c] += weight * Channel(entry.color, c);
    sums.weight[nearestIndex] += weight;
    if (Heavier(histogram, at, sums.heaviest[nearestIndex])) sums.heaviest[nearestIndex] = at;
  }
}

double CKMeansRefiner::Round(const std::vector<CColorHistogram::Entry> &histogram, int count, KeptColors kept,
                             RgbPalette *palette) {
  const PartJob job = [&](int part, int thread) { SumPart(histogram, part, thread, *palette, count); };
  if (runner && parts > 1) {
    runner(parts, job);
  } else {
    for (int part = 0; part < parts; ++part) job(part, 0);
  }
  if (failed) return 0;
  // The parts into the first, in part order.
  Sums &total = partSums[0];
  for (int part = 1; part < parts; ++part) {
    const Sums &sums = partSums[size_t(part)];
    total.error += sums.error;
    if (sums.worst >= 0 && Costlier(sums.worstCost, sums.worst, total.worstCost, total.worst)) {
      total.worstCost = sums.worstCost;
      total.worst = sums.worst;
    }
    for (int i = 0; i < count; ++i) {
      for (int c = 0; c < 3; ++c) total.rgb[i][c] += sums.rgb[i][c];
      total.weight[i] += sums.weight[i];
      if (sums.heaviest[i] >= 0 && Heavier(histogram, sums.heaviest[i], total.heaviest[i]))
        total.heaviest[i] = sums.heaviest[i];
    }
  }
  // An entry left without colours moves to the colour that costs the
  // most, so that no entry is wasted.
  int worst = total.worst;
  for (int i = 0; i < count; ++i) {
    const int heaviest = total.heaviest[i];
    if (kept == KeptColors::dominant && heaviest >= 0 && 2.0 * histogram[size_t(heaviest)].count > total.weight[i]) {
      for (int c = 0; c < 3; ++c) palette->rgb[i][c] = uint8_t(Channel(histogram[size_t(heaviest)].color, c));
    } else if (total.weight[i] > 0) {
      for (int c = 0; c < 3; ++c)
        palette->rgb[i][c] = uint8_t(std::min(255.0, total.rgb[i][c] / total.weight[i] + 0.5));
    } else if (worst >= 0) {
      for (int c = 0; c < 3; ++c) palette->rgb[i][c] = uint8_t(Channel(histogram[size_t(worst)].color, c));
      worst = -1;  // one a round: the next worst is only known after it
    }
  }
  return total.error;
}

bool CKMeansRefiner::Refine(const std::vector<CColorHistogram::Entry> &histogram, int count, int roundsAtMost,
                            RgbPalette *palette, KeptColors kept) {
  failed = false;
  try {
    parts = PlanParts(histogram);
  } catch (const std::bad_alloc &) {
    return false;
  }
  double previous = 0;
  for (int round = 0; round < roundsAtMost; ++round) {
    ++rounds;  // every thread's index is reset for the palette as it is now
    const double error = Round(histogram, count, kept, palette);
    if (failed) return false;
    if (round > 0 && previous - error < kSmallGain * previous) break;
    previous = error;
  }
  return true;
}
