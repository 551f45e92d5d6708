// The exact nearest palette entry (squared RGB distance, the lowest index on
// a tie) of any 24-bit colour, without a search of the whole palette. The
// colour cube is cut into cells (8x8x8 colours by default); each cell
// keeps, worked out the first time a colour falls in it, the few entries
// that can be nearest to some colour of the cell. Larger cells cost less
// to work out and more to search: they suit few colours asked once each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "palette/RgbPalette.h"

class CNearestColorIndex {
 public:
  // cellBits: a cell spans 2^cellBits levels of each channel (3 to 5).
  explicit CNearestColorIndex(int cellBits = 3);

  // Searches the first `count` (1..256) entries of `palette` from now on;
  // false when out of memory.
  bool Reset(const RgbPalette &palette, int count);

  // colour: 0xRRGGBB.
  uint8_t Nearest(uint32_t color);

  int Count() const { return count; }

 private:
  // 0 when out of memory.
  uint32_t BuildCell(size_t cell);
  bool Room(size_t number);
  // The nearest of `number` candidates: their indices, their colours as
  // 0x00RRGGBB, both padded to a multiple of 4 with the last candidate.
  static int Best(const uint8_t *list, const uint32_t *colors, int number, uint32_t color);

  int cellBits;
  int axisBits;  // 8 - cellBits
  int count = 0;
  // Entries past `count` lie far outside the cube, so that loops can run
  // over all 256 (which the compiler vectorises, eight entries at a time
  // in 16-bit lanes).
  int16_t red[256], green[256], blue[256];
  // Per cell, 0 until worked out: candidates' offset << 9 | their number,
  // or a single candidate kept in the cell itself (see BuildCell).
  std::unique_ptr<uint32_t[]> cells;
  std::unique_ptr<uint8_t[]> candidates;  // the lists, one after another
  std::unique_ptr<uint32_t[]> candidateColors;  // their colours, beside them
  // Every entry as a list, for a search without memory for a cell's.
  uint8_t allEntries[256];
  uint32_t allColors[256];
  size_t capacity = 0;
  size_t used = 0;
};
