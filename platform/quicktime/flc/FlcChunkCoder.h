// The bodies of the FLC sub-chunks this writer produces (without the 6-byte
// sub-chunk header). Pictures are 8-bit indices, `width` bytes per line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "palette/RgbPalette.h"

namespace flc {

// Upper bound of any one sub-chunk body of a width x height picture.
size_t ChunkBodyBound(int width, int height);

// COLOR_256 with all 256 entries in one packet, so that a later rewrite of
// the palette keeps the size; returns the body size.
size_t EncodeColor256(const RgbPalette &palette, uint8_t *out);

// Coding stops early once it is known to take more than `limit` bytes, so
// that a coder that cannot win costs little.
constexpr size_t kNoLimit = ~size_t(0);

// BYTE_RUN of the whole picture; returns the body size, or 0 when it would
// take more than `limit` bytes.
size_t EncodeByteRun(const uint8_t *picture, int width, int height, uint8_t *out,
                     size_t limit = kNoLimit);

enum class DeltaResult {
  unchanged,  // nothing differs: the frame needs no sub-chunk
  encoded,    // *size bytes written
  unusable,   // the change cannot be expressed for every decoder (see .cpp)
  larger      // more than `limit` bytes
};

// DELTA_FLC from `previous` to `current`.
DeltaResult EncodeDeltaFlc(const uint8_t *previous, const uint8_t *current, int width, int height,
                           uint8_t *out, size_t *size, size_t limit = kNoLimit);

}  // namespace flc
