/*
 * Reduces weighted colours to a few means. The non-empty buckets become one entry array, and each
 * box is a range of it. The box with the largest error is sorted along its worst channel and cut
 * in two, until there are enough boxes or no error is left. Boxes cover the array without overlap,
 * so each bucket counts in exactly one mean.
 */
#include "palette/MedianCut.h"

#include <algorithm>

namespace {

struct Entry {
  float mean[3];  // the bucket's mean colour
  const HistogramBucket *bucket;
};

struct Box {
  size_t begin, end;  // entries of the box
  int axis;           // channel with the most squared error
  double error;       // that channel's weighted squared error
};

Box MakeBox(std::vector<Entry> &entries, size_t begin, size_t end) {
  double weight = 0, sum[3] = {}, squares[3] = {};
  for (size_t i = begin; i < end; ++i) {
    double n = entries[i].bucket->count;
    weight += n;
    for (int c = 0; c < 3; ++c) {
      sum[c] += n * entries[i].mean[c];
      squares[c] += n * entries[i].mean[c] * entries[i].mean[c];
    }
  }
  Box box{begin, end, 0, 0.0};
  // A single entry keeps error 0, so it is never chosen for a split.
  if (end - begin < 2) return box;
  for (int c = 0; c < 3; ++c) {
    // Sum of n * x² less (sum of n * x)² / weight: one pixel at 0 and one at 10 give 100 - 100 / 2
    // = 50.
    double error = squares[c] - sum[c] * sum[c] / weight;
    if (error > box.error) {
      box.error = error;
      box.axis = c;
    }
  }
  return box;
}

RgbColor MeanColor(const std::vector<Entry> &entries, const Box &box) {
  uint64_t sum[3] = {}, count = 0;
  for (size_t i = box.begin; i < box.end; ++i) {
    const HistogramBucket &b = *entries[i].bucket;
    sum[0] += b.red;
    sum[1] += b.green;
    sum[2] += b.blue;
    count += b.count;
  }
  // Adding count / 2 rounds to nearest; count is not 0 because empty buckets were left out.
  auto channel = [&](int c) { return uint8_t((sum[c] + count / 2) / count); };
  return RgbColor{channel(0), channel(1), channel(2)};
}

}  // namespace

std::vector<RgbColor> MedianCut(const std::vector<HistogramBucket> &buckets, int colors) {
  std::vector<Entry> entries;
  for (const HistogramBucket &b : buckets) {
    if (!b.count) continue;
    float n = float(b.count);
    entries.push_back(Entry{{float(b.red) / n, float(b.green) / n, float(b.blue) / n}, &b});
  }
  std::vector<RgbColor> result;
  if (entries.empty() || colors <= 0) return result;

  std::vector<Box> boxes{MakeBox(entries, 0, entries.size())};
  while (int(boxes.size()) < colors) {
    auto worst = std::max_element(boxes.begin(), boxes.end(),
                                  [](const Box &a, const Box &b) { return a.error < b.error; });
    if (worst->error <= 0) break;
    // A copy, since *worst is overwritten before box.end is last read.
    Box box = *worst;
    auto first = entries.begin() + std::ptrdiff_t(box.begin);
    auto last = entries.begin() + std::ptrdiff_t(box.end);
    int axis = box.axis;
    std::sort(first, last, [axis](const Entry &a, const Entry &b) { return a.mean[axis] < b.mean[axis]; });
    // Weighted median, keeping both halves non-empty.
    uint64_t total = 0;
    for (auto it = first; it != last; ++it) total += it->bucket->count;
    uint64_t running = 0;
    size_t split = box.begin + 1;
    // Stopping before the last entry leaves the right half at least one. Counts 5, 1, 1 split
    // after the first, as 2 * 5 >= 7.
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      running += entries[i].bucket->count;
      split = i + 1;
      if (2 * running >= total) break;
    }
    *worst = MakeBox(entries, box.begin, split);
    boxes.push_back(MakeBox(entries, split, box.end));
  }
  for (const Box &box : boxes) result.push_back(MeanColor(entries, box));
  return result;
}
