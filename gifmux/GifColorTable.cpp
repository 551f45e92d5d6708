/*
 * Reads a colour table into a fixed 768-byte array and writes back a power-of-two number of
 * entries, the count rounded up.
 */
#include "gifmux/GifColorTable.h"

#include <cstring>
#include <new>

#include "gifmux/GifFormat.h"

CGifColorTable::CGifColorTable() : sorted(0), count(0) { std::memset(entries, 0, sizeof entries); }

CGifColorTable::CGifColorTable(Unfilled) : sorted(0), count(0) {}

CGifColorTable::~CGifColorTable() {}

CGifColorTable *CGifColorTable::Read(const uint8_t *p, const uint8_t *end, uint8_t n, uint8_t sorted,
                                     const uint8_t **next) {
  // The mask caps n at 7: 2 << 7 = 256 entries, 768 bytes, which just fills entries.
  const uint32_t bytes = (2u << (n & 7)) * 3u;
  if (!gif::Fits(p, end, bytes))
    return nullptr;
  CGifColorTable *table = new (std::nothrow) CGifColorTable(Unfilled());
  if (!table)
    return nullptr;
  table->sorted = sorted;
  table->count = static_cast<uint16_t>(bytes / 3);
  std::memcpy(table->entries, p, bytes);
  std::memset(table->entries + bytes, 0, sizeof table->entries - bytes);
  *next = p + bytes;
  return table;
}

uint8_t CGifColorTable::SizeExponent() const {
  // The smallest n whose 2^(n + 1) entries hold count: 5 gives n = 2, so 8 entries go out, the
  // last 3 as padding.
  uint8_t n = 0;
  while (n < 7 && (2u << n) < count)
    ++n;
  return n;
}

uint32_t CGifColorTable::EncodedSize() const { return (2u << SizeExponent()) * 3u; }

bool CGifColorTable::WriteEntries(ByteBuffer &out) const {
  return out.Append(entries, EncodedSize()) != 0;
}
