#include "gifencoder/LzwEncoder.h"

#include <cstring>
#include <new>

namespace {

constexpr int kMaxCodeBits = 12;
constexpr uint32_t kLastCode = (1u << kMaxCodeBits) - 1;
constexpr uint32_t kGenerations = 1u << 12;  // the key's top 12 bits

// Packs codes into bytes, least significant bit first, straight into
// storage that was sized for the worst case.
class CBitPacker {
 public:
  explicit CBitPacker(uint8_t *out) : begin(out), at(out) {}
  void Put(uint32_t code, int bits) {
    buffer |= uint64_t(code) << filled;
    filled += bits;
    while (filled >= 8) {
      *at++ = uint8_t(buffer);
      buffer >>= 8;
      filled -= 8;
    }
  }
  size_t Finish() {
    if (filled > 0) *at++ = uint8_t(buffer);
    return size_t(at - begin);
  }

 private:
  uint8_t *begin, *at;
  uint64_t buffer = 0;
  int filled = 0;
};

}  // namespace

CLzwEncoder::CLzwEncoder() = default;
CLzwEncoder::~CLzwEncoder() = default;

bool CLzwEncoder::Allocate() {
  if (keys) return true;
  const size_t slots = size_t(1) << kTableBits;
  keys.reset(new (std::nothrow) uint32_t[slots]);
  codes.reset(new (std::nothrow) uint16_t[slots]);
  if (!keys || !codes) {
    keys.reset();
    codes.reset();
    return false;
  }
  std::memset(keys.get(), 0, slots * sizeof(uint32_t));
  generation = 0;
  return true;
}

// A key of an older generation reads as a free slot; the keys are only
// rewritten when the generations wrap around.
void CLzwEncoder::ClearTable() {
  if (++generation == kGenerations) {
    std::memset(keys.get(), 0, (size_t(1) << kTableBits) * sizeof(uint32_t));
    generation = 1;
  }
}

bool CLzwEncoder::Encode(const uint8_t *indices, size_t count, int minCodeSize, ByteBuffer &payload) {
  if (minCodeSize < 2 || minCodeSize > 8 || !Allocate()) return false;
  // Every index a code of at most 12 bits, a clear code at least every
  // 4096 - 2^minCodeSize codes, the first clear and the end code.
  const uint64_t worst = (uint64_t(count) * 2 + 2) * kMaxCodeBits / 8 + 8;
  if (worst > UINT32_MAX || !payload.Resize(uint32_t(worst))) return false;

  const uint32_t clearCode = 1u << minCodeSize, endCode = clearCode + 1;
  const uint32_t mask = (1u << kTableBits) - 1;
  int codeBits = minCodeSize + 1;
  uint32_t lastAssigned = endCode;  // the highest code in the table
  ClearTable();
  CBitPacker out(payload.Data());
  out.Put(clearCode, codeBits);
  if (count > 0) {
    uint32_t prefix = indices[0];
    uint32_t *keyTable = keys.get();
    uint16_t *codeTable = codes.get();
    for (size_t i = 1; i < count; ++i) {
      const uint32_t index = indices[i];
      const uint32_t key = generation << 20 | prefix << 8 | index;
      uint32_t slot = (prefix << 5 ^ index * 0x9E5u) & mask;
      // Older generations count as free: their top bits differ.
      while (keyTable[slot] >> 20 == generation && keyTable[slot] != key) slot = (slot + 1) & mask;
      if (keyTable[slot] == key) {
        prefix = codeTable[slot];
        continue;
      }
      out.Put(prefix, codeBits);
      keyTable[slot] = key;
      codeTable[slot] = uint16_t(++lastAssigned);
      if (lastAssigned >= (1u << codeBits) && codeBits < kMaxCodeBits) ++codeBits;
      if (lastAssigned == kLastCode) {
        out.Put(clearCode, codeBits);
        ClearTable();
        codeBits = minCodeSize + 1;
        lastAssigned = endCode;
      }
      prefix = index;
    }
    out.Put(prefix, codeBits);
  }
  out.Put(endCode, codeBits);
  payload.SetSize(uint32_t(out.Finish()));
  return true;
}
