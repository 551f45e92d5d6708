// The nearest palette entry of a colour, remembered: a frame's pixels hold
// far fewer colours than pixels (a few thousand against 300,000 in video),
// so most lookups are answered from a direct-mapped cache in front of the
// exact search. A slot is one word, colour and answer together, so that a
// lookup touches one cache line; a new palette empties the slots.
//
// The slots are one thread's; the exact search behind them can be shared:
// a cache that follows another asks that one's index, so that threads
// mapping with one palette work out each of its cells once. (Slots shared
// too cost a twentieth more time on noisy video, their lines passed
// between the cores on every miss.)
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
  // Answers for leader's palette from now on, from leader's index, which
  // other threads may be asking at the same time; until leader is Reset.
  // False when out of memory.
  bool Follow(CNearestColorCache &leader);

  // Brings the slot of a colour to be asked soon into the processor's
  // cache: the slots outgrow it beside a frame's buffers, and a lookup
  // that waits on memory stalls the loop around it.
  void Prefetch(uint32_t color) const { __builtin_prefetch(slots.get() + Slot(color)); }

  // colour: 0xRRGGBB.
  uint8_t Nearest(uint32_t color) {
    uint32_t &slot = slots[Slot(color)];
    if (slot >> 8 != color) slot = color << 8 | source->Nearest(color);
    return uint8_t(slot);
  }

 private:
  static constexpr int kSlotBits = 16;
  static constexpr uint32_t Slot(uint32_t color) { return (color * 0x9E3779B1u) >> (32 - kSlotBits); }
  bool EmptySlots();

  CNearestColorIndex index;  // a leader's
  CNearestColorIndex *source = &index;  // the one asked
  std::unique_ptr<uint32_t[]> slots;  // colour << 8 | its nearest entry
};
