// The exact nearest palette entry (squared RGB distance, the lowest index on
// a tie) of any 24-bit colour, without a search of the whole palette. The
// colour cube is cut into cells (8x8x8 colours by default); each cell
// keeps, worked out the first time a colour falls in it, the few entries
// that can be nearest to some colour of the cell. Larger cells cost less
// to work out and more to search: they suit few colours asked once each.
//
// Any number of threads may ask at once: the first to need a cell works it
// out and publishes it, the others then read it (two that need it at the
// same moment both work it out, and one's is kept). Reset is for when none
// is asking.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "palette/RgbPalette.h"
#include "palette/ZeroedArray.h"

class CNearestColorIndex {
 public:
  // cellBits: a cell spans 2^cellBits levels of each channel (3 to 5).
  explicit CNearestColorIndex(int cellBits = 3);
  virtual ~CNearestColorIndex();
  CNearestColorIndex(const CNearestColorIndex &) = delete;
  CNearestColorIndex &operator=(const CNearestColorIndex &) = delete;

  // Searches the first `count` (1..256) entries of `palette` from now on;
  // false when out of memory.
  bool Reset(const RgbPalette &palette, int count);

  // colour: 0xRRGGBB.
  uint8_t Nearest(uint32_t color);

  int Count() const { return count; }

 private:
  // The cell's candidates into list (256 entries); their number.
  size_t BuildCell(size_t cell, uint8_t *list) const;
  // The cell's word, published; 0 when out of memory.
  uint32_t WorkOut(size_t cell);
  // Room for a list of `number` words that stays where it is; null when
  // out of memory or past the most the cells' words can address.
  uint32_t *Room(size_t number, size_t *offset);
  uint32_t *List(size_t offset) const;
  // The nearest of `number` candidates (a multiple of 4), each its entry
  // << 24 | its colour as 0xRRGGBB.
  static int Best(const uint32_t *candidates, int number, uint32_t color);

  int cellBits;
  int axisBits;  // 8 - cellBits
  int count = 0;
  // Entries past `count` lie far outside the cube, so that the cell pass
  // can take whole groups of eight entries (in 16-bit lanes).
  int16_t red[256], green[256], blue[256];
  // Per cell, 0 until worked out: its list's offset << 9 | its padded
  // length, or a single candidate kept in the cell itself (see WorkOut).
  ZeroedArray<std::atomic<uint32_t>> cells;
  // The cells worked out since the last Reset, so that it clears only
  // those (past kTrackedCells it clears all): few colours touch few cells.
  static constexpr size_t kTrackedCells = 1024;
  uint16_t worked[kTrackedCells];
  std::atomic<size_t> workedCount{0};
  // Every entry as a list, for a search without memory for a cell's.
  uint32_t allEntries[256];
  // The lists, one after another in chunks that never move (a list that
  // would cross into the next chunk starts there), each chunk allocated
  // by the first thread to reach it; they are kept for the next palette.
  static constexpr int kChunkBits = 14;
  std::unique_ptr<std::atomic<uint32_t *>[]> chunks;
  size_t chunkCount = 0;
  std::atomic<size_t> used{0};
};
