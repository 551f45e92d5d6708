#include "gifmux/GifColorTable.h"

#include <cstring>

#include "gifmux/GifFormat.h"

CGifColorTable::CGifColorTable() : sorted(0), count(0) { std::memset(entries, 0, sizeof entries); }

CGifColorTable::~CGifColorTable() {}

const uint8_t *CGifColorTable::ReadEntries(const uint8_t *p, const uint8_t *end, uint8_t n) {
  uint16_t entryCount = static_cast<uint16_t>(2u << (n & 7));
  if (!gif::Fits(p, end, entryCount * 3u))
    return nullptr;
  count = entryCount;
  std::memcpy(entries, p, entryCount * 3u);
  return p + entryCount * 3u;
}

uint8_t CGifColorTable::SizeExponent() const {
  uint8_t n = 0;
  while (n < 7 && (2u << n) < count)
    ++n;
  return n;
}

uint32_t CGifColorTable::EncodedSize() const { return (2u << SizeExponent()) * 3u; }

bool CGifColorTable::WriteEntries(ByteBuffer &out) const {
  return out.Append(entries, EncodedSize()) != 0;
}
