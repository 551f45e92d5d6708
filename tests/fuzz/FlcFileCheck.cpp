/*
 * Decodes an FLC held in memory chunk by chunk and stops at the first thing that breaks the
 * format. Check validates the 128-byte header, then walks the frame chunks in file order; Frame
 * hands each sub-chunk to the palette or picture decoder for its type. The decoders share one
 * indexed picture and one palette that carry over from frame to frame, so frames must be decoded
 * in order. After each frame with sub-chunks, except the ring frame, Show stores the picture in
 * colours.
 */
#include "tests/fuzz/FlcFileCheck.h"

#include <algorithm>
#include <iterator>

namespace {
uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Widened before the shift, since a high half of 0x8000 or more would overflow a signed int.
uint32_t U32(const uint8_t *p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
}  // namespace

// Keeps the first reason, so the detail from a decoder survives the Fail calls of its callers.
// Returns false so that a check can fail and return in one statement.
bool CFlcFileCheck::Fail(const std::string &why) {
  if (error.empty()) error = why;
  return false;
}

bool CFlcFileCheck::Palette(const uint8_t *p, size_t size) {
  if (size < 2) return Fail("colour chunk without a packet count");
  const uint16_t packets = U16(p);
  size_t at = 2;
  unsigned index = 0;
  for (uint16_t i = 0; i < packets; ++i) {
    if (size - at < 2) return Fail("colour packet cut short");
    // The skip counts from the end of the previous packet: skip 10 with count 3 fills entries 10
    // to 12, and a following skip of 2 starts at 15.
    index += p[at];
    // A count byte of 0 stands for 256, which fits only when index is still 0.
    const unsigned count = p[at + 1] ? p[at + 1] : 256;
    at += 2;
    if (index + count > 256) return Fail("colour packet past entry 255");
    if ((size - at) / 3 < count) return Fail("colour entries cut short");
    std::copy(p + at, p + at + 3 * count, palette_ + 3 * index);
    at += 3 * count;
    index += count;
  }
  return true;
}

bool CFlcFileCheck::ByteRun(const uint8_t *p, size_t size) {
  size_t at = 0;
  for (int y = 0; y < height; ++y) {
    if (at >= size) return Fail("BYTE_RUN cut short");
    ++at;  // the old packet count, not relied on
    uint8_t *line = &picture_[static_cast<size_t>(y) * width];
    for (int x = 0; x < width;) {
      if (at >= size) return Fail("BYTE_RUN cut short");
      const int type = static_cast<int8_t>(p[at++]);
      if (type == 0) return Fail("BYTE_RUN packet of type 0");
      // A positive type repeats one byte, a negative one copies that many bytes. At width 5 the
      // bytes 3, 7, 0xFE, 1, 2 give 7 7 7 1 2.
      const int count = type < 0 ? -type : type;
      if (count > width - x) return Fail("BYTE_RUN line longer than the width");
      if (type > 0) {
        if (at >= size) return Fail("BYTE_RUN cut short");
        for (int i = 0; i < count; ++i) line[x + i] = p[at];
        ++at;
      } else {
        if (size - at < static_cast<size_t>(count)) return Fail("BYTE_RUN cut short");
        for (int i = 0; i < count; ++i) line[x + i] = p[at + i];
        at += count;
      }
      x += count;
    }
  }
  // One spare byte is accepted as padding to an even size.
  if (size - at > 1) return Fail("BYTE_RUN with bytes left over");
  hasPicture_ = true;
  return true;
}

// Changes the picture in place, so pixels it does not mention keep their values from the frame
// before. The line count covers only lines that have packets, not skipped ones.
bool CFlcFileCheck::Delta(const uint8_t *p, size_t size) {
  if (!hasPicture_) return Fail("a delta before any whole picture");
  if (size < 2) return Fail("DELTA_FLC without a line count");
  const unsigned lines = U16(p);
  size_t at = 2;
  int y = 0;
  for (unsigned n = 0; n < lines; ++n) {
    // Opcodes up to the packet count of the line.
    unsigned packets = 0;
    for (;;) {
      if (size - at < 2) return Fail("DELTA_FLC cut short");
      const uint16_t word = U16(p + at);
      at += 2;
      if ((word & 0xC000) == 0xC000) {
        // The word is a negative 16-bit number of lines to skip: 0xFFFE gives 65536 - 65534 = 2.
        y += 0x10000 - word;
        if (y >= height) return Fail("DELTA_FLC skips past the last line");
      } else if ((word & 0xC000) == 0x8000) {
        if (y >= height) return Fail("DELTA_FLC past the last line");
        // Packets write pixels in pairs, so at an odd width the last pixel needs this opcode. It
        // does not end the line's opcodes.
        picture_[static_cast<size_t>(y) * width + width - 1] = static_cast<uint8_t>(word);
      } else if ((word & 0xC000) == 0x4000) {
        return Fail("DELTA_FLC opcode 01");
      } else {
        packets = word;
        break;
      }
    }
    if (y >= height) return Fail("DELTA_FLC past the last line");
    uint8_t *line = &picture_[static_cast<size_t>(y) * width];
    int x = 0;
    for (unsigned i = 0; i < packets; ++i) {
      if (size - at < 2) return Fail("DELTA_FLC packet cut short");
      x += p[at];
      const int type = static_cast<int8_t>(p[at + 1]);
      at += 2;
      const int words = type < 0 ? -type : type;
      // Tested before any write, and it also catches a column skip that alone leaves the line.
      if (x + 2 * words > width) return Fail("DELTA_FLC packet past the width");
      if (type >= 0) {
        if (size - at < 2u * words) return Fail("DELTA_FLC literal cut short");
        for (int w = 0; w < 2 * words; ++w) line[x + w] = p[at + w];
        at += 2 * words;
      } else {
        if (size - at < 2) return Fail("DELTA_FLC run cut short");
        // A run repeats a pair of pixels: type -3 with bytes 5, 9 writes 5 9 5 9 5 9.
        for (int w = 0; w < words; ++w) line[x + 2 * w] = p[at], line[x + 2 * w + 1] = p[at + 1];
        at += 2;
      }
      x += 2 * words;
    }
    ++y;
  }
  if (size - at > 1) return Fail("DELTA_FLC with bytes left over");
  return true;
}

// Resolves the indices through the palette now, because a later colour chunk may change what the
// same indices mean.
void CFlcFileCheck::Show(int frame) {
  Shown now{frame, std::vector<uint8_t>(picture_.size() * 3)};
  for (size_t i = 0; i < picture_.size(); ++i) std::copy(palette_ + 3 * picture_[i], palette_ + 3 * picture_[i] + 3, &now.rgb[3 * i]);
  shown.push_back(std::move(now));
}

bool CFlcFileCheck::Frame(size_t offset, size_t *next) {
  if (size_ - offset < 16) return Fail("frame chunk header cut short");
  const uint8_t *frame = file_ + offset;
  const uint32_t chunkSize = U32(frame);
  if (U16(frame + 4) != 0xF1FA) return Fail("not a frame chunk");
  // Keeps the next offset within the file, so the subtraction size_ - offset cannot wrap for the
  // following frame.
  if (chunkSize < 16 || chunkSize > size_ - offset) return Fail("frame chunk size outside the file");
  const unsigned subchunks = U16(frame + 6);
  size_t at = 16;
  for (unsigned i = 0; i < subchunks; ++i) {
    if (chunkSize - at < 6) return Fail("sub-chunk header outside its frame");
    const uint32_t subSize = U32(frame + at);
    const uint16_t type = U16(frame + at + 4);
    if (subSize < 6 || subSize > chunkSize - at) return Fail("sub-chunk size outside its frame");
    const uint8_t *data = frame + at + 6;
    const size_t dataSize = subSize - 6;
    bool ok;
    switch (type) {
      case 4: ok = Palette(data, dataSize); break;
      case 15: ok = ByteRun(data, dataSize); break;
      case 7: ok = Delta(data, dataSize); break;
      case 13:
        // Type 13 carries no pixel data: the whole picture becomes index 0, which counts as a
        // whole picture for later deltas.
        std::fill(picture_.begin(), picture_.end(), 0);
        hasPicture_ = true;
        ok = true;
        break;
      default: return Fail("sub-chunk type " + std::to_string(type) + " that decoders refuse");
    }
    if (!ok) return false;
    at += subSize;
  }
  if (chunkSize - at > 2) return Fail("frame chunk with bytes left over");
  *next = offset + chunkSize;
  return true;
}

bool CFlcFileCheck::Check(const std::vector<uint8_t> &file) {
  error.clear();
  // Points into the caller's vector, which must stay unchanged while Check runs.
  file_ = file.data();
  size_ = file.size();
  hasPicture_ = false;
  shown.clear();
  std::fill(std::begin(palette_), std::end(palette_), 0);
  if (size_ < 128) return Fail("shorter than the header");
  if (U32(file_) != size_) return Fail("the header's size is not the file's");
  if (U16(file_ + 4) != 0xAF12) return Fail("not an FLC");
  frames = U16(file_ + 6);
  width = U16(file_ + 8);
  height = U16(file_ + 10);
  speedMs = U32(file_ + 16);
  if (frames < 1) return Fail("no frame");
  if (width < 1 || height < 1) return Fail("no picture size");
  if (U16(file_ + 12) != 8) return Fail("depth is not 8");
  if (U16(file_ + 14) != 3) return Fail("not marked finished");
  if (speedMs < 1) return Fail("no speed");
  if (U16(file_ + 20) != 0) return Fail("reserved field set");
  if (U32(file_ + 80) != 128) return Fail("first frame not after the header");
  picture_.assign(static_cast<size_t>(width) * height, 0);
  size_t offset = 128;
  std::vector<uint8_t> first;
  // With 3 frames, i runs from 0 to 3, and the chunk at i = 3 is decoded but not added to shown.
  for (int i = 0; i <= frames; ++i) {  // the ring frame too
    size_t next = 0;
    if (!Frame(offset, &next)) return Fail("in frame " + std::to_string(i + 1));
    if (i < frames && U16(file_ + offset + 6) > 0) Show(i);
    if (i == 0) {
      if (!hasPicture_) return Fail("the first frame holds no whole picture");
      first = picture_;
      // In a file of one frame this offset is that of the ring frame.
      if (U32(file_ + 84) != next) return Fail("second frame offset wrong");
    }
    offset = next;
  }
  if (offset != size_) return Fail("bytes after the ring frame");
  if (picture_ != first) return Fail("the ring frame does not lead back to the first picture");
  return true;
}
