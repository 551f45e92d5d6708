// How often each colour occurs in the pictures shown to it. Exact colours
// while they fit a bounded table; past that, colours are counted in
// coarser cells (one bit less of each channel at a time), so that memory
// stays bounded whatever the pictures hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CColorHistogram {
 public:
  struct Entry {
    uint32_t color;  // 0xRRGGBB (a coarse cell's middle)
    uint32_t count;
  };

  // maxColors: the most distinct entries kept (rounded up to a power of 2).
  explicit CColorHistogram(size_t maxColors = size_t(1) << 19);

  // Counts a top-down 32-bit BGRA picture (alpha ignored); false when out
  // of memory.
  bool Add(const uint8_t *bgra, size_t rowBytes, int width, int height);

  // Counts `times` pixels of one colour (0xRRGGBB).
  bool AddColor(uint32_t color, uint32_t times) { return Count(color, times); }

  std::vector<Entry> Entries() const;
  size_t Size() const { return used; }
  uint64_t Pixels() const { return pixels; }
  int DroppedBits() const { return shift; }
  void Clear();

 private:
  bool Count(uint32_t color, uint32_t times);
  bool Grow();
  bool Insert(uint32_t key, uint32_t times);

  size_t limit;
  size_t used = 0;
  size_t mask = 0;
  int shift = 0;                     // bits dropped from each channel
  std::unique_ptr<uint32_t[]> keys;  // colour + 1, 0 for a free slot
  std::unique_ptr<uint32_t[]> counts;
  uint64_t pixels = 0;
};
