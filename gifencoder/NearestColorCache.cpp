#include "gifencoder/NearestColorCache.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kGenerations = 256;  // the tag's top 8 bits

}  // namespace

CNearestColorCache::CNearestColorCache() = default;
CNearestColorCache::~CNearestColorCache() = default;

bool CNearestColorCache::Reset(const RgbPalette &palette, int count) {
  const size_t slots = size_t(1) << kSlotBits;
  if (!tags) {
    tags.reset(new (std::nothrow) uint32_t[slots]);
    found.reset(new (std::nothrow) uint8_t[slots]);
    if (!tags || !found) {
      tags.reset();
      found.reset();
      return false;
    }
    generation = kGenerations - 1;
  }
  // Generation 0 never tags a colour: the slots start with it.
  if (++generation == kGenerations) {
    std::memset(tags.get(), 0, slots * sizeof(uint32_t));
    generation = 1;
  }
  return index.Reset(palette, count);
}
