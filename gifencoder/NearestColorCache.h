// The nearest palette entry of a colour, remembered: a frame's pixels hold
// far fewer colours than pixels (a few thousand against 300,000 in video),
// so most lookups are answered from a direct-mapped cache in front of the
// exact search. A new palette empties the cache by a generation number in
// its tags instead of a rewrite.
#pragma once

#include <cstdint>
#include <memory>

#include "palette/NearestColorIndex.h"
#include "palette/RgbPalette.h"

class CNearestColorCache {
 public:
  CNearestColorCache();
  virtual ~CNearestColorCache();
  CNearestColorCache(const CNearestColorCache &) = delete;
  CNearestColorCache &operator=(const CNearestColorCache &) = delete;

  // Searches the first count (1..256) entries from now on; false when out
  // of memory.
  bool Reset(const RgbPalette &palette, int count);

  // colour: 0xRRGGBB.
  uint8_t Nearest(uint32_t color) {
    const uint32_t slot = (color * 0x9E3779B1u) >> (32 - kSlotBits);
    const uint32_t tag = color | generation << 24;
    if (tags[slot] != tag) {
      tags[slot] = tag;
      found[slot] = index.Nearest(color);
    }
    return found[slot];
  }

 private:
  static constexpr int kSlotBits = 15;

  CNearestColorIndex index;
  std::unique_ptr<uint32_t[]> tags;  // generation << 24 | colour
  std::unique_ptr<uint8_t[]> found;
  uint32_t generation = 0;
};
