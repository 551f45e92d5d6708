// GIF89a encoding constants and the little-endian 16-bit numbers the format
// uses throughout.
#pragma once
#include <cstddef>
#include <cstdint>

namespace gif {

const uint8_t kExtensionIntroducer = 0x21;
const uint8_t kImageIntroducer = 0x2C;
const uint8_t kTrailer = 0x3B;

const uint8_t kPlainTextLabel = 0x01;
const uint8_t kGraphicControlLabel = 0xF9;
const uint8_t kCommentLabel = 0xFE;
const uint8_t kApplicationLabel = 0xFF;

const uint8_t kGraphicControlBodySize = 4;
const uint8_t kPlainTextBodySize = 12;
const uint8_t kApplicationBodySize = 11;

const uint32_t kHeaderSize = 13;
const uint32_t kMaxSubBlock = 255;

inline uint16_t ReadLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline void PutLe16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Whether n more bytes are left between p and end (p never passes end).
inline bool Fits(const uint8_t *p, const uint8_t *end, size_t n) {
  return static_cast<size_t>(end - p) >= n;
}

} // namespace gif
