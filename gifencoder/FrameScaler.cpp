#include "gifencoder/FrameScaler.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

// The other side of a frame of side x other scaled to asked, rounded; held
// at INT_MAX, past any size a GIF allows, so that a steep aspect is refused
// as too large rather than wrapping round to a size that looks valid.
int ScaledSide(int side, int other, int asked) {
  return int(std::min<int64_t>(INT_MAX, std::max<int64_t>(1, (int64_t(other) * asked + side / 2) / side)));
}

}  // namespace

void CFrameScaler::FitSize(int width, int height, int askedWidth, int askedHeight, int *outWidth, int *outHeight) {
  *outWidth = askedWidth;
  *outHeight = askedHeight;
  if (!askedWidth && !askedHeight) {
    *outWidth = width;
    *outHeight = height;
  } else if (!askedHeight) {
    *outHeight = ScaledSide(width, height, askedWidth);
  } else if (!askedWidth) {
    *outWidth = ScaledSide(height, width, askedHeight);
  }
}

void CFrameScaler::Spans(int source, int size, std::vector<Span> &spans, std::vector<uint32_t> &weights) {
  // In units of 1 / size of a source pixel, output position o covers
  // [o x source, (o + 1) x source) and source pixel i covers
  // [i x size, (i + 1) x size): the weights are the overlaps.
  spans.clear();
  weights.clear();
  for (int o = 0; o < size; ++o) {
    const int64_t begin = int64_t(o) * source, end = begin + source;
    const int first = int(begin / size), last = int((end - 1) / size);
    spans.push_back(Span{first, last - first + 1, weights.size()});
    for (int i = first; i <= last; ++i)
      weights.push_back(uint32_t(std::min<int64_t>(end, int64_t(i + 1) * size) - std::max<int64_t>(begin, int64_t(i) * size)));
  }
}

bool CFrameScaler::Reset(int fromWidth, int fromHeight, int toWidth, int toHeight) {
  try {
    Spans(fromWidth, toWidth, columns, columnWeights);
    Spans(fromHeight, toHeight, rows, rowWeights);
    sums.assign(size_t(toWidth) * 4, 0);
  } catch (const std::bad_alloc &) {
    sourceWidth = sourceHeight = width = height = 0;
    return false;
  }
  sourceWidth = fromWidth;
  sourceHeight = fromHeight;
  width = toWidth;
  height = toHeight;
  return true;
}

void CFrameScaler::Scale(const uint8_t *topRow, ptrdiff_t rowStride, uint8_t *out) {
  // Every output channel is a sum of weights adding up to sourceWidth x
  // sourceHeight: at most 255 x 65535², which a 64-bit sum holds.
  const uint64_t total = uint64_t(sourceWidth) * uint64_t(sourceHeight);
  for (int y = 0; y < height; ++y) {
    const Span &rowSpan = rows[size_t(y)];
    std::fill(sums.begin(), sums.end(), 0);
    for (int r = 0; r < rowSpan.count; ++r) {
      const uint8_t *source = topRow + ptrdiff_t(rowSpan.first + r) * rowStride;
      const uint64_t rowWeight = rowWeights[rowSpan.weights + size_t(r)];
      for (int x = 0; x < width; ++x) {
        const Span &span = columns[size_t(x)];
        uint64_t channel[4] = {0, 0, 0, 0};
        for (int c = 0; c < span.count; ++c) {
          const uint8_t *pixel = source + size_t(span.first + c) * 4;
          const uint64_t weight = columnWeights[span.weights + size_t(c)];
          for (int k = 0; k < 4; ++k) channel[k] += weight * pixel[k];
        }
        for (int k = 0; k < 4; ++k) sums[size_t(x) * 4 + size_t(k)] += channel[k] * rowWeight;
      }
    }
    uint8_t *row = out + size_t(y) * size_t(width) * 4;
    for (size_t i = 0; i < size_t(width) * 4; ++i) row[i] = uint8_t((sums[i] + total / 2) / total);
  }
}
