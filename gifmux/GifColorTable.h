// A global or local colour table: always room for 256 RGB entries.
#pragma once
#include <cstdint>

#include "support/ByteBuffer.h"

class CGifColorTable {
public:
  // All entries zero.
  CGifColorTable();
  virtual ~CGifColorTable();

  // A new table of the 2^(n + 1) entries at p (n is the 3-bit size field),
  // the rest zero; *next is set past them. Null when they run past end or
  // memory ran out.
  static CGifColorTable *Read(const uint8_t *p, const uint8_t *end, uint8_t n, uint8_t sorted,
                              const uint8_t **next);
  // The 3-bit size field that holds count entries.
  uint8_t SizeExponent() const;
  // The bytes WriteEntries appends.
  uint32_t EncodedSize() const;
  bool WriteEntries(ByteBuffer &out) const;

  uint8_t sorted;
  uint16_t count;
  uint8_t entries[256 * 3];

private:
  // Leaves the entries for Read to fill: zeroing all 768 bytes first costs
  // as much as a tenth of a frame's assembly.
  struct Unfilled {};
  explicit CGifColorTable(Unfilled);
};
