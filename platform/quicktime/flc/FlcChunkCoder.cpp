#include "platform/quicktime/flc/FlcChunkCoder.h"

#include <algorithm>
#include <cstring>

#include "platform/quicktime/flc/FlcFormat.h"
#include "platform/quicktime/flc/LittleEndian.h"

namespace flc {

namespace {

// Scans go eight bytes at a time. Lanes are little-endian (the first pixel
// in the lowest byte), as on every target of this code.
constexpr uint64_t kByteOnes = 0x0101010101010101ull;
constexpr uint64_t kByteHighs = 0x8080808080808080ull;
constexpr uint64_t kWordLows = 0x7FFF7FFF7FFF7FFFull;
constexpr uint64_t kWordHighs = 0x8000800080008000ull;

inline uint64_t Load64(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The high bit of each zero byte of v; exact for the lowest zero byte,
// which is all that is used.
inline uint64_t ZeroBytes(uint64_t v) { return (v - kByteOnes) & ~v & kByteHighs; }

// The high bit of each non-zero 16-bit lane of v.
inline uint64_t NonZeroWords(uint64_t v) { return (((v & kWordLows) + kWordLows) | v) & kWordHighs; }

inline int LowestLane(uint64_t bits, int laneBits) { return __builtin_ctzll(bits) / laneBits; }

// Length of the run of equal bytes at line[x], at most kMaxPacketLength.
int ByteRunLength(const uint8_t *line, int x, int width) {
  int limit = std::min(width - x, kMaxPacketLength);
  // Most runs are short: the first eight bytes against their neighbours
  // settle them.
  if (limit >= 9) {
    uint64_t differ = Load64(line + x) ^ Load64(line + x + 1);
    if (differ) return 1 + LowestLane(differ, 8);
  }
  int run = 1;
  uint64_t pattern = kByteOnes * line[x];
  for (; run + 8 <= limit; run += 8) {
    uint64_t differ = Load64(line + x + run) ^ pattern;
    if (differ) return run + LowestLane(differ, 8);
  }
  while (run < limit && line[x + run] == line[x]) ++run;
  return run;
}

// The first x in [from, end) where three equal bytes begin, or end.
int NextTriple(const uint8_t *line, int from, int end, int width) {
  int x = from;
  for (; x < end && x + 10 <= width; x += 8) {
    uint64_t a = Load64(line + x), b = Load64(line + x + 1), c = Load64(line + x + 2);
    uint64_t equal = ZeroBytes((a ^ b) | (b ^ c));
    if (equal) return std::min(end, x + LowestLane(equal, 8));
  }
  for (; x < end && x + 2 < width; ++x)
    if (line[x] == line[x + 1] && line[x + 1] == line[x + 2]) return x;
  return end;
}

uint8_t *EncodeByteRunLine(const uint8_t *line, int width, uint8_t *out) {
  uint8_t *countByte = out++;
  int packets = 0;
  int literalStart = 0;
  int literalLength = 0;
  auto flushLiteral = [&] {
    if (!literalLength) return;
    *out++ = uint8_t(-literalLength);
    std::memcpy(out, line + literalStart, size_t(literalLength));
    out += literalLength;
    ++packets;
    literalLength = 0;
  };
  for (int x = 0; x < width;) {
    int run = ByteRunLength(line, x, width);
    // A run of two only pays on its own when no literal is open.
    if (run >= 3 || (run == 2 && !literalLength)) {
      flushLiteral();
      *out++ = uint8_t(run);
      *out++ = line[x];
      ++packets;
      x += run;
      continue;
    }
    // A literal takes everything up to the next run of three, as far as
    // one packet holds.
    if (!literalLength) literalStart = x;
    int next = NextTriple(line, x + 1, std::min(width, x + kMaxPacketLength - literalLength), width);
    literalLength += next - x;
    x = next;
    if (literalLength == kMaxPacketLength) flushLiteral();
  }
  flushLiteral();
  // Decoders that follow the original description ignore the count; players
  // that use it get the real one, or 0 when it does not fit.
  *countByte = uint8_t(packets <= 255 ? packets : 0);
  return out;
}

// One line of DELTA_FLC packets over the line's whole words (pixel pairs).
// Returns the packet count, or -1 when it does not fit the count word.
class CDeltaLineCoder {
 public:
  CDeltaLineCoder(const uint8_t *previousLine, const uint8_t *currentLine, int wordCount)
      : previous(previousLine), current(currentLine), words(wordCount) {}

  int Encode(uint8_t *&out) {
    int packets = 0;
    int end = 0;  // pixel just after the last packet
    for (int x = NextChanged(0); x < words; x = NextChanged(x)) {
      // A gap wider than a skip byte is bridged with one unchanged word.
      while (2 * x - end > 255) {
        EmitLiteral(out, 254, (end + 254) / 2, 1);
        end += 256;
        ++packets;
      }
      int skip = 2 * x - end;
      int run = RunLength(x);
      if (run >= 2) {
        *out++ = uint8_t(skip);
        *out++ = uint8_t(-run);
        *out++ = current[2 * x];
        *out++ = current[2 * x + 1];
        x += run;
      } else {
        int length = LiteralLength(x);
        EmitLiteral(out, skip, x, length);
        x += length;
      }
      end = 2 * x;
      if (++packets > int(kMaxPacketCount)) return -1;
    }
    return packets;
  }

 private:
  // The first changed word from x on, or `words`.
  int NextChanged(int x) const {
    for (; x + 4 <= words; x += 4) {
      uint64_t differ = Load64(current + 2 * x) ^ Load64(previous + 2 * x);
      if (differ) return x + LowestLane(differ, 16);
    }
    while (x < words && !Changed(x)) ++x;
    return x;
  }
  bool Changed(int x) const {
    return current[2 * x] != previous[2 * x] || current[2 * x + 1] != previous[2 * x + 1];
  }
  bool SameWord(int a, int b) const {
    return current[2 * a] == current[2 * b] && current[2 * a + 1] == current[2 * b + 1];
  }
  int RunLength(int x) const {
    int run = 1;
    while (x + run < words && run < kMaxPacketLength && SameWord(x, x + run)) ++run;
    return run;
  }
  // Literal words from x: changed ones, single unchanged words between
  // changed ones (cheaper than a new packet), until a run of three begins.
  int LiteralLength(int x) const {
    int limit = std::min(words, x + kMaxPacketLength);
    int y = x + 1;
    // Four words a time while the two words after them exist; lane j is
    // word y + j.
    for (; y < limit && y + 6 <= words; y += 4) {
      uint64_t now0 = Load64(current + 2 * y), now1 = Load64(current + 2 * y + 2),
               now2 = Load64(current + 2 * y + 4);
      uint64_t changed0 = NonZeroWords(now0 ^ Load64(previous + 2 * y));
      uint64_t changed1 = NonZeroWords(now1 ^ Load64(previous + 2 * y + 2));
      uint64_t differ1 = NonZeroWords(now0 ^ now1), differ2 = NonZeroWords(now1 ^ now2);
      uint64_t gap = ~changed0 & ~changed1 & kWordHighs;
      uint64_t runStarts = changed0 & ~differ1 & ~differ2 & kWordHighs;
      if (gap | runStarts) return std::min(limit, y + LowestLane(gap | runStarts, 16)) - x;
    }
    for (y = std::min(y, limit); y < limit; ++y) {
      bool next = Changed(y) || (y + 1 < words && Changed(y + 1));
      if (!next || (Changed(y) && RunLength(y) >= 3)) break;
    }
    return y - x;
  }
  void EmitLiteral(uint8_t *&out, int skip, int firstWord, int length) const {
    *out++ = uint8_t(skip);
    *out++ = uint8_t(length);
    std::memcpy(out, current + 2 * firstWord, size_t(2 * length));
    out += 2 * length;
  }

  const uint8_t *previous;
  const uint8_t *current;
  int words;
};

}  // namespace

size_t ChunkBodyBound(int width, int height) {
  size_t perLine = size_t(width) + size_t(width) / 64 + 16;
  return 1024 + size_t(height) * perLine;
}

size_t EncodeColor256(const RgbPalette &palette, uint8_t *out) {
  PutU16(out, 1);
  out[2] = 0;  // skip no entries
  out[3] = 0;  // 0 means 256
  std::memcpy(out + 4, palette.rgb, sizeof palette.rgb);
  return 4 + sizeof palette.rgb;
}

size_t EncodeByteRun(const uint8_t *picture, int width, int height, uint8_t *out, size_t limit) {
  uint8_t *p = out;
  for (int y = 0; y < height; ++y) {
    p = EncodeByteRunLine(picture + size_t(y) * width, width, p);
    if (size_t(p - out) > limit) return 0;
  }
  return size_t(p - out);
}

// Odd widths: the last pixel of a line can only be set through the
// "last pixel" opcode, which one widespread decoder writes past the visible
// line; a frame that changes any last pixel is therefore left to BYTE_RUN.
DeltaResult EncodeDeltaFlc(const uint8_t *previous, const uint8_t *current, int width, int height,
                           uint8_t *out, size_t *size, size_t limit) {
  uint8_t *p = out + 2;
  uint32_t codedLines = 0;
  uint32_t skippedLines = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t *before = previous + size_t(y) * width;
    const uint8_t *after = current + size_t(y) * width;
    if (std::memcmp(before, after, size_t(width)) == 0) {
      ++skippedLines;
      continue;
    }
    if ((width & 1) && before[width - 1] != after[width - 1]) return DeltaResult::unusable;
    uint32_t skipWords = (skippedLines + kMaxLineSkip - 1) / kMaxLineSkip;
    uint8_t *packets = p + 2 * skipWords + 2;
    int count = CDeltaLineCoder(before, after, width / 2).Encode(packets);
    if (count < 0) return DeltaResult::unusable;
    while (skippedLines) {
      uint32_t n = skippedLines < kMaxLineSkip ? skippedLines : kMaxLineSkip;
      PutU16(p, uint16_t(0x10000 - n));
      p += 2;
      skippedLines -= n;
    }
    PutU16(p, uint16_t(count));
    p = packets;
    ++codedLines;
    if (size_t(p - out) > limit) return DeltaResult::larger;
  }
  if (!codedLines) return DeltaResult::unchanged;
  PutU16(out, codedLines);
  *size = size_t(p - out);
  return DeltaResult::encoded;
}

}  // namespace flc
