// GIF's LZW coder: variable-width codes from minCodeSize + 1 up to 12 bits,
// packed least significant bit first, a clear code at the start and
// whenever the code table is full, an end-of-information code at the end.
// Strings are found through an open-addressing hash table of (prefix code,
// next index) and their codes, packed in one word a slot; the strings of
// one index repeated are also kept by length, so that a run is taken in
// one step instead of a lookup an index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/ByteBuffer.h"

class CBitPacker;

class CLzwEncoder {
 public:
  CLzwEncoder();
  virtual ~CLzwEncoder();
  CLzwEncoder(const CLzwEncoder &) = delete;
  CLzwEncoder &operator=(const CLzwEncoder &) = delete;

  // Replaces payload with the codes of count indices, each below
  // 2^minCodeSize (2 to 8): the image data of a GIF image without the
  // minimum-code-size byte and before its split into sub-blocks. False when
  // memory ran out (payload then undefined).
  bool Encode(const uint8_t *indices, size_t count, int minCodeSize, ByteBuffer &payload);

  // One part of an image's indices coded apart from the others, to be
  // joined by JoinParts: its codes as they follow a clear code, without
  // that clear code or an end code. The part is rows of width indices,
  // stride apart, so that an image is coded where it lies in a larger
  // picture.
  struct Part {
    ByteBuffer codes;
    uint64_t bits = 0;   // of codes
    int endBits = 0;     // the code width after them
  };
  bool EncodePart(const uint8_t *indices, size_t width, size_t rows, ptrdiff_t stride, int minCodeSize, Part &part);
  // Replaces payload with the parts one after another, each behind a clear
  // code (at the width the part before left), and the end code: what a
  // decoder reads as one image.
  static bool JoinParts(const Part *parts, int count, int minCodeSize, ByteBuffer &payload);

 private:
  // The codes of rows of width indices, stride apart, as after a clear
  // code; the code width after them.
  int PutCodes(const uint8_t *indices, size_t width, size_t rows, ptrdiff_t stride, int minCodeSize, CBitPacker &sink);
  static constexpr int kTableBits = 13;  // twice the 4096 codes: short probes
  bool Allocate();
  void ClearTable();

  std::unique_ptr<uint32_t[]> slots;  // (prefix << 8 | index) << 12 | code
  // Per code, the string it last led to: index << 12 | that string's code.
  // Runs and repeated patterns take the same way again, which is answered
  // by one load and no probe.
  std::unique_ptr<uint32_t[]> lastChild;
  // The codes of the runs of each index by length (length << 8 | index),
  // up to the longest in the table (a string's prefixes all are): short
  // runs of all indices side by side.
  std::unique_ptr<uint16_t[]> runCodes;
  uint16_t longestRun[256];
};
