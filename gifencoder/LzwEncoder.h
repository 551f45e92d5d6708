// GIF's LZW coder: variable-width codes from minCodeSize + 1 up to 12 bits,
// packed least significant bit first, a clear code at the start and
// whenever the code table is full, an end-of-information code at the end.
// A string's code is found in a table of every code's children, one entry
// per (prefix code, next index): one load, no probe. The table is never
// cleared; an entry counts only when the code it names was given to that
// very string since the last clear. The strings of one index repeated are
// also kept by length, so that a run is taken in one step instead of a
// lookup an index.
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
  bool Allocate();
  void ClearTable();

  // One block, so that the coder's loop reaches every table from one
  // register: calloc'd, its pages cost nothing until they are touched.
  struct Tables;
  struct FreeDeleter {
    void operator()(void *memory) const;
  };
  std::unique_ptr<Tables, FreeDeleter> tables;
};
