// The exact nearest palette entry (squared RGB distance, the lowest index on
// a tie) of any 24-bit colour, without a search of the whole palette. The
// colour cube is cut into cells of 8x8x8 colours; each cell keeps, worked
// out the first time a colour falls in it, the few entries that can be
// nearest to some colour of the cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/quicktime/flc/RgbPalette.h"

class CNearestColorIndex {
 public:
  // Searches the first `count` (1..256) entries of `palette` from now on;
  // false when out of memory.
  bool Reset(const RgbPalette &palette, int count);

  // colour: 0xRRGGBB.
  uint8_t Nearest(uint32_t color);

  int Count() const { return count; }

 private:
  static constexpr int kCellBits = 3;  // a cell spans 8 levels of each channel
  uint32_t BuildCell(size_t cell);

  int count = 0;
  int red[256] = {}, green[256] = {}, blue[256] = {};
  // Per cell: candidates' offset << 9 | their number, 0 until worked out.
  std::unique_ptr<uint32_t[]> cells;
  std::vector<uint8_t> candidates;
};
