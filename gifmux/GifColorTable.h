// A global or local colour table: always room for 256 RGB entries.
#pragma once
#include <cstdint>

#include "support/ByteBuffer.h"

class CGifColorTable {
public:
  CGifColorTable();
  virtual ~CGifColorTable();

  // n is the 3-bit size field: 2^(n + 1) entries are read from p. Returns
  // the pointer past them, or null (table unchanged) when they run past end.
  const uint8_t *ReadEntries(const uint8_t *p, const uint8_t *end, uint8_t n);
  // The 3-bit size field that holds count entries.
  uint8_t SizeExponent() const;
  // The bytes WriteEntries appends.
  uint32_t EncodedSize() const;
  bool WriteEntries(ByteBuffer &out) const;

  uint8_t sorted;
  uint16_t count;
  uint8_t entries[256 * 3];
};
