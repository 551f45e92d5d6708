#include "palette/NearestColorIndex.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr int kOutside = 1 << 12;  // farther than any colour from the cube
// A cell of one candidate: that entry << 9 with this bit, so that it is
// never 0 (not worked out).
constexpr uint32_t kSingle = 0x80000000u;

// Lists are searched four candidates at a time.
constexpr size_t Padded(size_t number) { return (number + 3) & ~size_t(3); }

// std::max for the cell pass, of its own so that a build that leaves the
// pass uninstrumented (the fuzz build) can still inline it.
inline int16_t Larger(int16_t a, int16_t b) { return a > b ? a : b; }

}  // namespace

CNearestColorIndex::CNearestColorIndex(int bits)
    : cellBits(std::min(std::max(bits, 3), 5)), axisBits(8 - cellBits) {}

bool CNearestColorIndex::Reset(const RgbPalette &palette, int entries) {
  if (entries < 1 || entries > 256) return false;
  size_t cellCount = size_t(1) << (3 * axisBits);
  if (!cells) {
    cells = AllocateZeroed<uint32_t>(cellCount);
    if (!cells) return false;
  } else if (workedCount > kTrackedCells) {
    std::fill(cells.get(), cells.get() + cellCount, 0u);
  } else {
    for (size_t i = 0; i < workedCount; ++i) cells[worked[i]] = 0;
  }
  workedCount = 0;
  count = entries;
  for (int i = 0; i < 256; ++i) {
    red[i] = i < count ? palette.rgb[i][0] : kOutside;
    green[i] = i < count ? palette.rgb[i][1] : kOutside;
    blue[i] = i < count ? palette.rgb[i][2] : kOutside;
    const int entry = std::min(i, count - 1);
    allEntries[i] = uint8_t(entry);
    allColors[i] = uint32_t(palette.rgb[entry][0]) << 16 | uint32_t(palette.rgb[entry][1]) << 8 | palette.rgb[entry][2];
  }
  used = 0;
  return true;
}

// The candidates of a cell: every entry whose nearest point of the cell is
// no farther than the farthest point of the cell is from the best entry.
// Kept in index order, so that a tie goes to the lowest index as a full
// search would.
uint32_t CNearestColorIndex::BuildCell(size_t cell) {
  int mask = (1 << axisBits) - 1, span = (1 << cellBits) - 1;
  int lowRed = int(cell >> (2 * axisBits)) << cellBits;
  int lowGreen = (int(cell >> axisBits) & mask) << cellBits;
  int lowBlue = (int(cell) & mask) << cellBits;
  int highRed = lowRed + span, highGreen = lowGreen + span, highBlue = lowBlue + span;
  // Per axis the distances fit 16 bits (kOutside and a level); only their
  // squares need 32.
  int16_t lr = int16_t(lowRed), lg = int16_t(lowGreen), lb = int16_t(lowBlue);
  int16_t hr = int16_t(highRed), hg = int16_t(highGreen), hb = int16_t(highBlue);
  // Only entries in use can be candidates: the loops stop at the group of
  // 16 that holds the last.
  const int searched = (count + 15) & ~15;
  int32_t nearest[256];
  int32_t bound = 1 << 30;
  for (int i = 0; i < searched; ++i) {
    int16_t nr = Larger(Larger(int16_t(lr - red[i]), int16_t(red[i] - hr)), int16_t(0));
    int16_t ng = Larger(Larger(int16_t(lg - green[i]), int16_t(green[i] - hg)), int16_t(0));
    int16_t nb = Larger(Larger(int16_t(lb - blue[i]), int16_t(blue[i] - hb)), int16_t(0));
    nearest[i] = int32_t(nr) * nr + int32_t(ng) * ng + int32_t(nb) * nb;
    int16_t fr = Larger(int16_t(red[i] - lr), int16_t(hr - red[i]));
    int16_t fg = Larger(int16_t(green[i] - lg), int16_t(hg - green[i]));
    int16_t fb = Larger(int16_t(blue[i] - lb), int16_t(hb - blue[i]));
    int32_t far = int32_t(fr) * fr + int32_t(fg) * fg + int32_t(fb) * fb;
    bound = far < bound ? far : bound;
  }
  // Four entries a compare (SSE2): a cell has a few candidates of up to
  // 256, and a branch an entry mispredicted on half of this pass's time.
  uint8_t list[256];
  size_t number = 0;
  const __m128i limit = _mm_set1_epi32(bound + 1);
  for (int i = 0; i < searched; i += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(nearest + i));
    for (unsigned near = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(four, limit)))); near;
         near &= near - 1)
      list[number++] = uint8_t(i + __builtin_ctz(near));
  }
  // The one candidate answers for the whole cell: kept in the cell.
  if (number == 1) return kSingle | uint32_t(list[0]) << 9;
  const size_t padded = Padded(number);
  if (!Room(padded)) return 0;
  size_t offset = used;
  for (size_t k = 0; k < padded; ++k) {
    const uint8_t entry = list[std::min(k, number - 1)];
    candidates[offset + k] = entry;
    candidateColors[offset + k] = allColors[entry];
  }
  used += padded;
  return uint32_t(offset) << 9 | uint32_t(number);
}

// The lists grow as cells are worked out (most clips touch few cells),
// doubling, up to the room that every list there can be takes.
bool CNearestColorIndex::Room(size_t number) {
  if (capacity - used >= number) return true;
  size_t most = (size_t(1) << (3 * axisBits)) * 256;
  size_t grown = std::min(most, std::max({2 * capacity, used + number, size_t(16) << 10}));
  std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[grown]);
  std::unique_ptr<uint32_t[]> largerColors(new (std::nothrow) uint32_t[grown]);
  if (!larger || !largerColors) return false;
  if (used) {
    std::memcpy(larger.get(), candidates.get(), used);
    std::memcpy(largerColors.get(), candidateColors.get(), used * sizeof(uint32_t));
  }
  candidates = std::move(larger);
  candidateColors = std::move(largerColors);
  capacity = grown;
  return true;
}

// Four candidates at a time (SSE2, every build's baseline): each lane
// keeps the first of its nearest, and of the lanes' the lowest position
// wins a tie, so that the answer is the first nearest of the list as a
// loop over it would give (a list is in index order).
int CNearestColorIndex::Best(const uint8_t *list, const uint32_t *colors, int number, uint32_t color) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i target = _mm_unpacklo_epi8(_mm_shuffle_epi32(_mm_cvtsi32_si128(int(color)), 0), zero);
  __m128i bestDistance = _mm_set1_epi32(INT_MAX);
  __m128i bestPosition = _mm_setzero_si128();
  __m128i position = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i four = _mm_set1_epi32(4);
  for (int k = 0; k < number; k += 4) {
    const __m128i four_colors = _mm_loadu_si128(reinterpret_cast<const __m128i *>(colors + k));
    // Blue, green, red and 0 of two colours in each half, as 16 bits.
    const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(four_colors, zero), target);
    const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(four_colors, zero), target);
    __m128i lowSums = _mm_madd_epi16(low, low);  // blue² + green², red² of each
    __m128i highSums = _mm_madd_epi16(high, high);
    lowSums = _mm_add_epi32(lowSums, _mm_shuffle_epi32(lowSums, _MM_SHUFFLE(2, 3, 0, 1)));
    highSums = _mm_add_epi32(highSums, _mm_shuffle_epi32(highSums, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i distance = _mm_unpacklo_epi64(_mm_shuffle_epi32(lowSums, _MM_SHUFFLE(2, 0, 2, 0)),
                                                _mm_shuffle_epi32(highSums, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i nearer = _mm_cmplt_epi32(distance, bestDistance);
    bestDistance = _mm_or_si128(_mm_and_si128(nearer, distance), _mm_andnot_si128(nearer, bestDistance));
    bestPosition = _mm_or_si128(_mm_and_si128(nearer, position), _mm_andnot_si128(nearer, bestPosition));
    position = _mm_add_epi32(position, four);
  }
  int32_t distances[4], positions[4];
  _mm_storeu_si128(reinterpret_cast<__m128i *>(distances), bestDistance);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(positions), bestPosition);
  int best = 0;
  for (int lane = 1; lane < 4; ++lane)
    if (distances[lane] < distances[best] || (distances[lane] == distances[best] && positions[lane] < positions[best]))
      best = lane;
  return list[positions[best]];
}

uint8_t CNearestColorIndex::Nearest(uint32_t color) {
  int r = int(color >> 16), g = int((color >> 8) & 0xFF), b = int(color & 0xFF);
  size_t cell = size_t(r >> cellBits) << (2 * axisBits) | size_t(g >> cellBits) << axisBits |
                size_t(b >> cellBits);
  uint32_t entry = cells[cell];
  if (!entry) {
    entry = cells[cell] = BuildCell(cell);
    if (entry) {
      if (workedCount < kTrackedCells) worked[workedCount] = uint16_t(cell);
      ++workedCount;
    }
  }
  if (!entry) {
    // No memory for the cell's list: a search of every entry, the cell
    // left to be worked out next time.
    return uint8_t(Best(allEntries, allColors, count, color));
  }
  if (!(entry & 511)) return uint8_t(entry >> 9);
  const size_t offset = entry >> 9;
  return uint8_t(Best(candidates.get() + offset, candidateColors.get() + offset, int(entry & 511), color));
}
