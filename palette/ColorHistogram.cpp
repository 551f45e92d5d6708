/*
 * Counts colours in an open-addressing hash table of bounded size. Pictures are cut into runs of
 * equal pixels, and each run goes through Count, which makes room first and then inserts the
 * colour at the current coarseness. When the table may not grow further, it is rebuilt with one
 * more low bit dropped from each channel, which merges neighbouring colours. Entries reads the
 * result back in slot order.
 */
#include "palette/ColorHistogram.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kFirstSlots = size_t(1) << 12;

inline size_t Slot(uint32_t key, size_t mask) { return size_t((key * 0x9E3779B1u) >> 7) & mask; }

// Clears the low `shift` bits of each channel: with shift 2 the mask is 0xFC, so 0x13579B becomes
// 0x105498.
inline uint32_t Coarse(uint32_t color, int shift) {
  uint32_t channel = (0xFFu << shift) & 0xFFu;
  return color & (channel << 16 | channel << 8 | channel);
}

}  // namespace

CColorHistogram::CColorHistogram(size_t maxColors) : limit(std::max<size_t>(maxColors, 256)) {}

void CColorHistogram::Clear() {
  keys.reset();
  counts.reset();
  used = 0;
  mask = 0;
  shift = 0;
  pixels = 0;
}

// Linear probing ends at the key or a free slot, so the table must not be full; the key must
// already be coarse.
bool CColorHistogram::Insert(uint32_t key, uint32_t times) {
  for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
    if (keys[i] == key) {
      // Counts saturate rather than wrap: a colour seen four billion
      // times is common enough.
      counts[i] = times > UINT32_MAX - counts[i] ? UINT32_MAX : counts[i] + times;
      return true;
    }
    if (!keys[i]) {
      keys[i] = key;
      counts[i] = times;
      ++used;
      return true;
    }
  }
}

// Twice the slots while under the limit; at the limit, the same slots
// with coarser colours.
bool CColorHistogram::Grow() {
  size_t slots = keys ? (mask + 1) * 2 : kFirstSlots;
  bool coarsen = keys && slots / 2 > limit;
  if (coarsen) slots /= 2;
  std::unique_ptr<uint32_t[]> newKeys(new (std::nothrow) uint32_t[slots]());
  std::unique_ptr<uint32_t[]> newCounts(new (std::nothrow) uint32_t[slots]);
  if (!newKeys || !newCounts) return false;  // the table stays as it was
  // After the swaps newKeys and newCounts hold the old table, freed on return. Its keys are
  // inserted again because a key's slot depends on mask.
  newKeys.swap(keys);
  newCounts.swap(counts);
  size_t oldSlots = newKeys ? mask + 1 : 0;
  mask = slots - 1;
  used = 0;
  if (coarsen) ++shift;
  for (size_t i = 0; i < oldSlots; ++i)
    if (newKeys[i]) Insert(Coarse(newKeys[i] - 1, shift) + 1, newCounts[i]);
  return true;
}

bool CColorHistogram::Count(uint32_t color, uint32_t times) {
  // Half full at most, so that probes stay short.
  if (2 * (used + 1) > mask + 1 || !keys)
    if (!Grow()) return false;
  return Insert(Coarse(color, shift) + 1, times);
}

bool CColorHistogram::Add(const uint8_t *bgra, size_t rowBytes, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const uint8_t *pixel = bgra + size_t(y) * rowBytes;
    uint32_t run = 0, last = 0;
    for (int x = 0; x < width; ++x, pixel += 4) {
      uint32_t color;  // one load: BGRA is 0xAARRGGBB as a little-endian word
      std::memcpy(&color, pixel, sizeof color);
      color &= 0xFFFFFFu;
      if (run && color == last) {
        ++run;
        continue;
      }
      if (run && !Count(last, run)) return false;
      last = color;
      run = 1;
    }
    if (run && !Count(last, run)) return false;
  }
  // Reached only once all runs are counted: after a failure the earlier runs stay counted, but
  // pixels is unchanged.
  pixels += uint64_t(width) * uint64_t(height);
  return true;
}

std::vector<CColorHistogram::Entry> CColorHistogram::Entries() const {
  std::vector<Entry> entries;
  entries.reserve(used);
  // Half a cell: with shift 2 this adds 0x020202, so channel values 0x10 to 0x13 are reported as
  // 0x12.
  uint32_t middle = shift ? 0x010101u << (shift - 1) : 0;
  for (size_t i = 0; keys && i <= mask; ++i)
    if (keys[i]) entries.push_back(Entry{keys[i] - 1 + middle, counts[i]});
  return entries;
}
