#include "gifencoder/NearestColorCache.h"

#include <cstring>
#include <new>

// Cells of 16 levels a channel: a frame asks few cells, and a palette is
// chosen afresh every other frame on test patterns, so building fewer,
// larger cells costs less than searching their longer lists (a tenth less
// time on every clip than 8-level cells, the same answers).
CNearestColorCache::CNearestColorCache() : index(4) {}
CNearestColorCache::~CNearestColorCache() = default;

bool CNearestColorCache::Reset(const RgbPalette &palette, int count) {
  source = &index;
  return EmptySlots() && index.Reset(palette, count);
}

bool CNearestColorCache::Follow(CNearestColorCache &leader) {
  source = &leader.index;
  return EmptySlots();
}

bool CNearestColorCache::EmptySlots() {
  const size_t size = size_t(1) << kSlotBits;
  if (!slots) slots.reset(new (std::nothrow) uint32_t[size]);
  if (!slots) return false;
  // Empty slots hold black, which belongs in slot 0 alone; slot 0 holds a
  // colour that belongs elsewhere.
  std::memset(slots.get(), 0, size * sizeof(uint32_t));
  static_assert(Slot(1) != 0, "colour 1 must not belong in slot 0");
  slots[Slot(0)] = 1u << 8;
  return true;
}
