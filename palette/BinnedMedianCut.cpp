#include "palette/BinnedMedianCut.h"

#include <algorithm>
#include <cstdint>

namespace {

using Entry = CColorHistogram::Entry;

inline int Level(uint32_t color, int channel) { return int(color >> (16 - 8 * channel)) & 0xFF; }

struct Box {
  size_t begin, end;
  int axis;      // the channel with the most squared error
  double error;  // that channel's weighted squared error; 0: not to be cut
  uint64_t weight, sum[3], squares[3];
};

// The axis and error of a box whose sums are known.
void Measure(Box &box) {
  box.axis = 0;
  box.error = 0;
  if (box.end - box.begin < 2 || box.weight == 0) return;
  for (int c = 0; c < 3; ++c) {
    const double sum = double(box.sum[c]);
    const double error = double(box.squares[c]) - sum * sum / double(box.weight);
    if (error > box.error) {
      box.error = error;
      box.axis = c;
    }
  }
}

Box MakeBox(const std::vector<Entry> &colors, size_t begin, size_t end) {
  Box box{begin, end, 0, 0.0, 0, {0, 0, 0}, {0, 0, 0}};
  for (size_t i = begin; i < end; ++i) {
    const uint64_t n = colors[i].count;
    box.weight += n;
    for (int c = 0; c < 3; ++c) {
      const uint64_t v = uint64_t(Level(colors[i].color, c));
      box.sum[c] += n * v;
      box.squares[c] += n * v * v;
    }
  }
  Measure(box);
  return box;
}

// The rest of a box once a part of it is counted: its sums less the part's.
Box Remainder(const Box &whole, const Box &part, size_t begin, size_t end) {
  Box box{begin, end, 0, 0.0, whole.weight - part.weight, {0, 0, 0}, {0, 0, 0}};
  for (int c = 0; c < 3; ++c) {
    box.sum[c] = whole.sum[c] - part.sum[c];
    box.squares[c] = whole.squares[c] - part.squares[c];
  }
  Measure(box);
  return box;
}

// Where the box's colours are parted: levels up to the weighted median go
// first, unless that takes them all (the median is the top level).
size_t Split(std::vector<Entry> &colors, const Box &box) {
  uint64_t weights[256] = {};
  for (size_t i = box.begin; i < box.end; ++i) weights[Level(colors[i].color, box.axis)] += colors[i].count;
  int median = 0;
  uint64_t running = weights[0];
  while (2 * running < box.weight) running += weights[++median];
  if (running == box.weight) {
    // Everything lies at or below the median: the top level alone goes
    // second (the channel's error proves there is a lower one).
    while (!weights[median]) --median;
    --median;
  }
  const int axis = box.axis;
  auto middle = std::partition(colors.begin() + std::ptrdiff_t(box.begin), colors.begin() + std::ptrdiff_t(box.end),
                               [axis, median](const Entry &e) { return Level(e.color, axis) <= median; });
  return size_t(middle - colors.begin());
}

}  // namespace

int BinnedMedianCut(std::vector<Entry> &colors, int maxColors, RgbPalette *palette) {
  maxColors = std::min(std::max(maxColors, 1), 256);
  if (colors.empty()) return 0;
  std::vector<Box> boxes{MakeBox(colors, 0, colors.size())};
  boxes.reserve(size_t(maxColors));
  while (int(boxes.size()) < maxColors) {
    auto worst = std::max_element(boxes.begin(), boxes.end(),
                                  [](const Box &a, const Box &b) { return a.error < b.error; });
    if (worst->error <= 0) break;
    const Box box = *worst;
    const size_t split = Split(colors, box);
    // Only the smaller part is counted; the other is what remains.
    Box first, second;
    if (split - box.begin <= box.end - split) {
      first = MakeBox(colors, box.begin, split);
      second = Remainder(box, first, split, box.end);
    } else {
      second = MakeBox(colors, split, box.end);
      first = Remainder(box, second, box.begin, split);
    }
    *worst = first;
    boxes.push_back(second);
  }
  int count = 0;
  for (const Box &box : boxes) {
    if (!box.weight) continue;
    for (int c = 0; c < 3; ++c) palette->rgb[count][c] = uint8_t((box.sum[c] + box.weight / 2) / box.weight);
    ++count;
  }
  return count;
}
