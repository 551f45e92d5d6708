#include "gifencoder/LzwEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kCodeBits = kMaxCodeBits;
constexpr uint32_t kLastCode = (1u << kMaxCodeBits) - 1;
constexpr uint32_t kNoRun = 256;  // no index

// Every index a code of at most 12 bits, a clear code at least every
// 4096 - 2^minCodeSize codes, a clear and an end code, in bytes.
uint64_t WorstBytes(uint64_t count) { return (count * 2 + 2) * kMaxCodeBits / 8 + 8; }

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a word is its lowest");

// How many of the first most indices at from are index: eight a compare.
size_t SameAhead(const uint8_t *from, size_t most, uint8_t index) {
  const uint64_t pattern = 0x0101010101010101ull * index;
  size_t same = 0;
  for (; same + 8 <= most; same += 8) {
    uint64_t word;
    std::memcpy(&word, from + same, sizeof word);
    if (const uint64_t differs = word ^ pattern) return same + size_t(__builtin_ctzll(differs) >> 3);
  }
  while (same < most && from[same] == index) ++same;
  return same;
}

}  // namespace

// Packs codes into bytes, least significant bit first, straight into
// storage that was sized for the worst case with room to spare; four bytes
// a store, and no branch on whether they are full: noise would take it at
// random.
class CBitPacker {
 public:
  explicit CBitPacker(uint8_t *out) : begin(out), at(out) {}
  void Put(uint32_t code, int bits) {
    buffer |= uint64_t(code) << filled;
    filled += bits;
    // Bytes not yet full are stored again with the next code.
    const uint8_t word[4] = {uint8_t(buffer), uint8_t(buffer >> 8), uint8_t(buffer >> 16), uint8_t(buffer >> 24)};
    std::memcpy(at, word, sizeof word);
    const int full = filled >> 5;  // 0 or 1
    at += 4 * full;
    buffer >>= 32 * full;
    filled -= 32 * full;
  }
  uint64_t Bits() const { return uint64_t(at - begin) * 8 + uint64_t(filled); }
  // The first bits bits of the bytes at from, in order.
  void Append(const uint8_t *from, uint64_t bits) {
    for (; bits >= 24; bits -= 24, from += 3) Put(uint32_t(from[0]) | uint32_t(from[1]) << 8 | uint32_t(from[2]) << 16, 24);
    for (; bits >= 8; bits -= 8) Put(*from++, 8);
    if (bits) Put(*from & ((1u << bits) - 1), int(bits));
  }
  size_t Finish() {
    for (; filled > 0; filled -= 8, buffer >>= 8) *at++ = uint8_t(buffer);
    return size_t(at - begin);
  }

 private:
  uint8_t *begin, *at;
  uint64_t buffer = 0;
  int filled = 0;
};

struct CLzwEncoder::Tables {
  // Per code, the string it was given to since the last clear (prefix << 8
  // | index), or all ones: what makes an entry of children count.
  uint32_t strings[size_t(1) << kCodeBits];
  // Per index, the longest run of it that has a code (a string's prefixes
  // all have).
  uint16_t longestRun[256];
  // The codes of the runs of each index by length (length << 8 | index),
  // up to longestRun: short runs of all indices side by side.
  uint16_t runCodes[size_t(256) << kCodeBits];
  // The code of (prefix, index) at prefix << 8 | index, or anything: 2 MiB,
  // of which a coder touches only what its strings reach, never cleared.
  uint16_t children[size_t(256) << kCodeBits];
};

CLzwEncoder::CLzwEncoder() = default;
CLzwEncoder::~CLzwEncoder() = default;

void CLzwEncoder::FreeDeleter::operator()(void *memory) const { std::free(memory); }

bool CLzwEncoder::Allocate() {
  // Zeroed: children's entries are read before they are written.
  if (!tables) tables.reset(static_cast<Tables *>(std::calloc(1, sizeof(Tables))));
  return bool(tables);
}

// 16 KiB, a few dozen times a frame at most: the children's entries are
// left as they are.
void CLzwEncoder::ClearTable() {
  std::memset(tables->strings, 0xFF, sizeof tables->strings);
  // A run of one is the index's own code, never looked up.
  std::fill(tables->longestRun, tables->longestRun + 256, uint16_t(1));
}

bool CLzwEncoder::Encode(const uint8_t *indices, size_t count, int minCodeSize, ByteBuffer &payload) {
  if (minCodeSize < 2 || minCodeSize > 8 || !Allocate()) return false;
  const uint64_t worst = WorstBytes(count);
  if (worst > UINT32_MAX || !payload.Resize(uint32_t(worst))) return false;
  const uint32_t clearCode = 1u << minCodeSize, endCode = clearCode + 1;
  CBitPacker out(payload.Data());
  out.Put(clearCode, minCodeSize + 1);
  out.Put(endCode, PutCodes(indices, count, 1, ptrdiff_t(count), minCodeSize, out));
  payload.SetSize(uint32_t(out.Finish()));
  return true;
}

bool CLzwEncoder::EncodePart(const uint8_t *indices, size_t width, size_t rows, ptrdiff_t stride, int minCodeSize,
                             Part &part) {
  if (minCodeSize < 2 || minCodeSize > 8 || !Allocate()) return false;
  const uint64_t worst = WorstBytes(uint64_t(width) * rows);
  if (worst > UINT32_MAX || !part.codes.Resize(uint32_t(worst))) return false;
  CBitPacker out(part.codes.Data());
  part.endBits = PutCodes(indices, width, rows, stride, minCodeSize, out);
  part.bits = out.Bits();
  part.codes.SetSize(uint32_t(out.Finish()));
  return true;
}

bool CLzwEncoder::JoinParts(const Part *parts, int count, int minCodeSize, ByteBuffer &payload) {
  uint64_t bits = 0;
  for (int i = 0; i < count; ++i) bits += parts[i].bits + kMaxCodeBits;
  const uint64_t bytes = (bits + kMaxCodeBits) / 8 + 8;
  if (bytes > UINT32_MAX || !payload.Resize(uint32_t(bytes))) return false;
  const uint32_t clearCode = 1u << minCodeSize, endCode = clearCode + 1;
  CBitPacker out(payload.Data());
  int codeBits = minCodeSize + 1;
  for (int i = 0; i < count; ++i) {
    out.Put(clearCode, codeBits);
    out.Append(parts[i].codes.Data(), parts[i].bits);
    codeBits = parts[i].endBits;
  }
  out.Put(endCode, codeBits);
  payload.SetSize(uint32_t(out.Finish()));
  return true;
}

int CLzwEncoder::PutCodes(const uint8_t *indices, size_t width, size_t rows, ptrdiff_t stride, int minCodeSize,
                          CBitPacker &sink) {
  // A copy of its own, which the stores into the tables cannot alias.
  CBitPacker out = sink;
  const uint32_t clearCode = 1u << minCodeSize, endCode = clearCode + 1;
  int codeBits = minCodeSize + 1;
  uint32_t lastAssigned = endCode;  // the highest code in the table
  // The code that takes one bit more; 4096 at 12 bits, never reached: a
  // clear follows 4095 at once.
  uint32_t widenAt = 1u << codeBits;
  Tables &t = *tables;
  ClearTable();
  if (width > 0 && rows > 0) {
    uint32_t prefix = indices[0];
    // The index the prefix's string repeats, run times; kNoRun when the
    // string is not one index repeated.
    uint32_t run = 1, runIndex = prefix;
    for (size_t y = 0; y < rows; ++y) {
      const uint8_t *at = indices + ptrdiff_t(y) * stride + (y == 0), *const end = indices + ptrdiff_t(y) * stride + width;
      for (; at < end; ++at) {
        const uint32_t index = *at;
        if (index == runIndex && t.longestRun[index] > run) {
          // As far along the run as the table's strings reach.
          const size_t most = std::min<size_t>(size_t(end - at), t.longestRun[index] - run);
          const size_t same = most > 1 && at[1] == index ? SameAhead(at, most, uint8_t(index)) : 1;
          run += uint32_t(same);
          prefix = t.runCodes[run << 8 | index];
          at += same - 1;
          continue;
        }
        // Past here the string is no longer one index repeated, or is new.
        const uint32_t string = prefix << 8 | index;
        const uint32_t known = t.children[string];
        if (t.strings[known] == string) {
          prefix = known;
          runIndex = kNoRun;
          continue;
        }
        out.Put(prefix, codeBits);
        ++lastAssigned;
        t.children[string] = uint16_t(lastAssigned);
        t.strings[lastAssigned] = string;
        if (index == runIndex) {
          t.longestRun[index] = uint16_t(run + 1);
          t.runCodes[(run + 1) << 8 | index] = uint16_t(lastAssigned);
        }
        if (lastAssigned == widenAt) {
          ++codeBits;
          widenAt <<= 1;
        }
        if (lastAssigned == kLastCode) {
          out.Put(clearCode, codeBits);
          ClearTable();
          codeBits = minCodeSize + 1;
          widenAt = 1u << codeBits;
          lastAssigned = endCode;
        }
        prefix = index;
        run = 1;
        runIndex = index;
      }
    }
    out.Put(prefix, codeBits);
    // A decoder adds an entry for this last code too before it reads the
    // next one: that entry may widen the code that follows.
    if (lastAssigned + 1 >= (1u << codeBits) && codeBits < kMaxCodeBits) ++codeBits;
  }
  sink = out;
  return codeBits;
}
