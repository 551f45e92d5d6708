#include "platform/quicktime/flc/NearestColorIndex.h"

#include <algorithm>
#include <new>

namespace {

constexpr size_t kCells = size_t(1) << 15;

// Squared distance from v to the nearest and to the farthest level of
// [low, high].
inline int NearSquare(int v, int low, int high) {
  int d = v < low ? low - v : v > high ? v - high : 0;
  return d * d;
}
inline int FarSquare(int v, int low, int high) {
  int d = std::max(v - low, high - v);
  return d * d;
}

}  // namespace

bool CNearestColorIndex::Reset(const RgbPalette &palette, int entries) {
  if (entries < 1 || entries > 256) return false;
  if (!cells) {
    cells.reset(new (std::nothrow) uint32_t[kCells]);
    if (!cells) return false;
  }
  count = entries;
  for (int i = 0; i < count; ++i) {
    red[i] = palette.rgb[i][0];
    green[i] = palette.rgb[i][1];
    blue[i] = palette.rgb[i][2];
  }
  std::fill(cells.get(), cells.get() + kCells, 0u);
  candidates.clear();
  return true;
}

// The candidates of a cell: every entry whose nearest point of the cell is
// no farther than the farthest point of the cell is from the best entry.
// Kept in index order, so that a tie goes to the lowest index as a full
// search would.
uint32_t CNearestColorIndex::BuildCell(size_t cell) {
  int low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    low[c] = int((cell >> (10 - 5 * c)) & 31) << kCellBits;
    high[c] = low[c] + (1 << kCellBits) - 1;
  }
  int nearest[256];
  int bound = 1 << 30;
  for (int i = 0; i < count; ++i) {
    nearest[i] = NearSquare(red[i], low[0], high[0]) + NearSquare(green[i], low[1], high[1]) +
                 NearSquare(blue[i], low[2], high[2]);
    int farthest = FarSquare(red[i], low[0], high[0]) + FarSquare(green[i], low[1], high[1]) +
                   FarSquare(blue[i], low[2], high[2]);
    bound = std::min(bound, farthest);
  }
  size_t offset = candidates.size();
  for (int i = 0; i < count; ++i)
    if (nearest[i] <= bound) candidates.push_back(uint8_t(i));
  uint32_t number = uint32_t(candidates.size() - offset);
  return uint32_t(offset) << 9 | number;
}

uint8_t CNearestColorIndex::Nearest(uint32_t color) {
  int r = int(color >> 16), g = int((color >> 8) & 0xFF), b = int(color & 0xFF);
  size_t cell = size_t(r >> kCellBits) << 10 | size_t(g >> kCellBits) << 5 | size_t(b >> kCellBits);
  uint32_t entry = cells[cell];
  if (!entry) entry = cells[cell] = BuildCell(cell);
  const uint8_t *list = candidates.data() + (entry >> 9);
  int number = int(entry & 511);
  int best = list[0];
  int bestDistance = 1 << 30;
  for (int k = 0; k < number; ++k) {
    int i = list[k];
    int dr = r - red[i], dg = g - green[i], db = b - blue[i];
    int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return uint8_t(best);
}
