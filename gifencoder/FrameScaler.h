// Scales BGRA frames to another size by area averaging: each output pixel
// is the mean of the source area it covers, edge pixels weighted by how
// much of them it covers, so that shrinking keeps fine detail as its
// average (no aliasing of text or noise) and enlarging blends neighbours.
// Alpha is scaled like the colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CFrameScaler {
 public:
  // The size of a frame of width x height scaled to fit: a side asked for
  // as 0 follows the other one's scale (the aspect kept, at least 1); both
  // 0 keep the size.
  static void FitSize(int width, int height, int askedWidth, int askedHeight, int *outWidth, int *outHeight);

  // From frames of sourceWidth x sourceHeight to width x height (1 to
  // 65535 each); false when out of memory.
  bool Reset(int sourceWidth, int sourceHeight, int width, int height);

  // topRow and rowStride as the encoder takes them (negative for bottom-up);
  // out receives width x height top-down pixels, rows of width x 4 bytes.
  void Scale(const uint8_t *topRow, ptrdiff_t rowStride, uint8_t *out);

 private:
  // One output position's sources: first, and the weight of each from it.
  struct Span {
    int first;
    int count;
    size_t weights;  // offset into the weights
  };
  // Output positions of a side of `size` over a source side of `source`,
  // each span's weights adding up to `source`.
  static void Spans(int source, int size, std::vector<Span> &spans, std::vector<uint32_t> &weights);

  int sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
  std::vector<Span> columns, rows;
  std::vector<uint32_t> columnWeights, rowWeights;
  // An output row's weighted sums, four channels a pixel.
  std::vector<uint64_t> sums;
};
