#include "platform/quicktime/flc/FlcChunkCoder.h"

#include <cstring>

#include "platform/quicktime/flc/FlcFormat.h"
#include "platform/quicktime/flc/LittleEndian.h"

namespace flc {

namespace {

// Length of the run of equal bytes at line[x], at most kMaxPacketLength.
int ByteRunLength(const uint8_t *line, int x, int width) {
  int run = 1;
  while (x + run < width && run < kMaxPacketLength && line[x + run] == line[x]) ++run;
  return run;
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
    if (!literalLength) literalStart = x;
    int take = run;
    if (literalLength + take > kMaxPacketLength) take = kMaxPacketLength - literalLength;
    literalLength += take;
    x += take;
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
    for (int x = 0; x < words;) {
      if (!Changed(x)) {
        ++x;
        continue;
      }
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
    int length = 1;
    while (x + length < words && length < kMaxPacketLength) {
      int y = x + length;
      bool next = Changed(y) || (y + 1 < words && Changed(y + 1));
      if (!next || (Changed(y) && RunLength(y) >= 3)) break;
      ++length;
    }
    return length;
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

size_t EncodeByteRun(const uint8_t *picture, int width, int height, uint8_t *out) {
  uint8_t *p = out;
  for (int y = 0; y < height; ++y) p = EncodeByteRunLine(picture + size_t(y) * width, width, p);
  return size_t(p - out);
}

// Odd widths: the last pixel of a line can only be set through the
// "last pixel" opcode, which one widespread decoder writes past the visible
// line; a frame that changes any last pixel is therefore left to BYTE_RUN.
DeltaResult EncodeDeltaFlc(const uint8_t *previous, const uint8_t *current, int width, int height,
                           uint8_t *out, size_t *size) {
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
  }
  if (!codedLines) return DeltaResult::unchanged;
  PutU16(out, codedLines);
  *size = size_t(p - out);
  return DeltaResult::encoded;
}

}  // namespace flc
