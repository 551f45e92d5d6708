#include "palette/NearestColorIndex.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <new>

namespace {

constexpr int kOutside = 1 << 12;  // farther than any colour from the cube
// A cell of one candidate: that entry << 9 with this bit, so that it is
// never 0 (not worked out).
constexpr uint32_t kSingle = 0x80000000u;
// A cell's word holds its list's offset in the bits above its length.
constexpr size_t kMostListWords = size_t(1) << 23;

// Lists are searched four candidates at a time.
constexpr size_t Padded(size_t number) { return (number + 3) & ~size_t(3); }

// Of four pairs of 16-bit lanes each, a² + b² + c² + d²: the squared
// distance of four entries, their axes in pairs.
inline __m128i SumOfSquares(__m128i ab, __m128i cd) {
  return _mm_add_epi32(_mm_madd_epi16(ab, ab), _mm_madd_epi16(cd, cd));
}

// The lesser of each lane's (SSE2 has no 32-bit minimum).
inline __m128i Least(__m128i a, __m128i b) {
  const __m128i less = _mm_cmplt_epi32(b, a);
  return _mm_or_si128(_mm_and_si128(less, b), _mm_andnot_si128(less, a));
}

}  // namespace

static_assert(std::atomic<uint32_t>::is_always_lock_free, "cells are read as plain words");

CNearestColorIndex::CNearestColorIndex(int bits)
    : cellBits(std::min(std::max(bits, 3), 5)), axisBits(8 - cellBits) {}

CNearestColorIndex::~CNearestColorIndex() {
  for (size_t i = 0; i < chunkCount; ++i) delete[] chunks[i].load(std::memory_order_relaxed);
}

bool CNearestColorIndex::Reset(const RgbPalette &palette, int entries) {
  if (entries < 1 || entries > 256) return false;
  const size_t cellCount = size_t(1) << (3 * axisBits);
  if (!chunks) {
    // Room for every list there can be, as far as the cells' words reach.
    chunkCount = (std::min(cellCount * 256, kMostListWords) + (size_t(1) << kChunkBits) - 1) >> kChunkBits;
    chunks.reset(new (std::nothrow) std::atomic<uint32_t *>[chunkCount]());
    if (!chunks) {
      chunkCount = 0;
      return false;
    }
  }
  const size_t workedOut = workedCount.load(std::memory_order_relaxed);
  if (!cells) {
    cells = AllocateZeroed<std::atomic<uint32_t>>(cellCount);
    if (!cells) return false;
  } else if (workedOut > kTrackedCells) {
    for (size_t i = 0; i < cellCount; ++i) cells[i].store(0, std::memory_order_relaxed);
  } else {
    for (size_t i = 0; i < workedOut; ++i) cells[worked[i]].store(0, std::memory_order_relaxed);
  }
  workedCount.store(0, std::memory_order_relaxed);
  used.store(0, std::memory_order_relaxed);
  count = entries;
  for (int i = 0; i < 256; ++i) {
    red[i] = i < count ? palette.rgb[i][0] : kOutside;
    green[i] = i < count ? palette.rgb[i][1] : kOutside;
    blue[i] = i < count ? palette.rgb[i][2] : kOutside;
    const int entry = std::min(i, count - 1);
    allEntries[i] = uint32_t(entry) << 24 | uint32_t(palette.rgb[entry][0]) << 16 |
                    uint32_t(palette.rgb[entry][1]) << 8 | palette.rgb[entry][2];
  }
  return true;
}

// The candidates of a cell: every entry whose nearest point of the cell is
// no farther than the farthest point of the cell is from the best entry.
size_t CNearestColorIndex::BuildCell(size_t cell, uint8_t *list) const {
  int mask = (1 << axisBits) - 1, span = (1 << cellBits) - 1;
  int lowRed = int(cell >> (2 * axisBits)) << cellBits;
  int lowGreen = (int(cell >> axisBits) & mask) << cellBits;
  int lowBlue = (int(cell) & mask) << cellBits;
  int highRed = lowRed + span, highGreen = lowGreen + span, highBlue = lowBlue + span;
  // Eight entries at a time (SSE2), in 16-bit lanes: per axis the
  // distances fit them (kOutside and a level); their squares are summed in
  // 32 bits by multiply-adds.
  const __m128i zero = _mm_setzero_si128();
  const __m128i lr = _mm_set1_epi16(int16_t(lowRed)), lg = _mm_set1_epi16(int16_t(lowGreen)),
                lb = _mm_set1_epi16(int16_t(lowBlue));
  const __m128i hr = _mm_set1_epi16(int16_t(highRed)), hg = _mm_set1_epi16(int16_t(highGreen)),
                hb = _mm_set1_epi16(int16_t(highBlue));
  // Only entries in use can be candidates: the loops stop at the group of
  // 16 that holds the last.
  const int searched = (count + 15) & ~15;
  int32_t nearest[256];
  __m128i bound = _mm_set1_epi32(INT_MAX);
  for (int i = 0; i < searched; i += 8) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(red + i));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i *>(green + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(blue + i));
    // Below the cell's low end and above its high end: the larger (or 0)
    // is the way to the cell's nearest point, the smaller, negated, to its
    // farthest.
    const __m128i belowR = _mm_sub_epi16(lr, r), aboveR = _mm_sub_epi16(r, hr);
    const __m128i belowG = _mm_sub_epi16(lg, g), aboveG = _mm_sub_epi16(g, hg);
    const __m128i belowB = _mm_sub_epi16(lb, b), aboveB = _mm_sub_epi16(b, hb);
    const __m128i nearR = _mm_max_epi16(_mm_max_epi16(belowR, aboveR), zero);
    const __m128i nearG = _mm_max_epi16(_mm_max_epi16(belowG, aboveG), zero);
    const __m128i nearB = _mm_max_epi16(_mm_max_epi16(belowB, aboveB), zero);
    const __m128i farR = _mm_min_epi16(belowR, aboveR), farG = _mm_min_epi16(belowG, aboveG),
                  farB = _mm_min_epi16(belowB, aboveB);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(nearest + i), SumOfSquares(_mm_unpacklo_epi16(nearR, nearG),
                                                                            _mm_unpacklo_epi16(nearB, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(nearest + i + 4),
                    SumOfSquares(_mm_unpackhi_epi16(nearR, nearG), _mm_unpackhi_epi16(nearB, zero)));
    bound = Least(bound, SumOfSquares(_mm_unpacklo_epi16(farR, farG), _mm_unpacklo_epi16(farB, zero)));
    bound = Least(bound, SumOfSquares(_mm_unpackhi_epi16(farR, farG), _mm_unpackhi_epi16(farB, zero)));
  }
  bound = Least(bound, _mm_shuffle_epi32(bound, _MM_SHUFFLE(1, 0, 3, 2)));
  bound = Least(bound, _mm_shuffle_epi32(bound, _MM_SHUFFLE(2, 3, 0, 1)));
  // The candidates, eight entries a compare: a cell has a few of up to
  // 256, and a branch an entry mispredicted on half of this pass's time.
  size_t number = 0;
  const __m128i limit = _mm_add_epi32(bound, _mm_set1_epi32(1));
  for (int i = 0; i < searched; i += 8) {
    const __m128i low = _mm_cmplt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(nearest + i)), limit);
    const __m128i high = _mm_cmplt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(nearest + i + 4)), limit);
    const __m128i eight = _mm_packs_epi32(low, high);
    for (unsigned near = unsigned(_mm_movemask_epi8(_mm_packs_epi16(eight, zero))); near; near &= near - 1)
      list[number++] = uint8_t(i + __builtin_ctz(near));
  }
  return number;
}

uint32_t CNearestColorIndex::WorkOut(size_t cell) {
  uint8_t list[256];
  const size_t number = BuildCell(cell, list);
  // The one candidate answers for the whole cell: kept in the cell.
  uint32_t word = kSingle | uint32_t(list[0]) << 9;
  if (number > 1) {
    const size_t padded = Padded(number);
    size_t offset;
    uint32_t *words = Room(padded, &offset);
    if (!words) return 0;
    for (size_t k = 0; k < padded; ++k) words[k] = allEntries[list[std::min(k, number - 1)]];
    word = uint32_t(offset) << 9 | uint32_t(padded);
  }
  // Published with its list; a cell another thread published meanwhile
  // is the same answer, and kept.
  uint32_t before = 0;
  if (!cells[cell].compare_exchange_strong(before, word, std::memory_order_acq_rel, std::memory_order_acquire))
    return before;
  const size_t k = workedCount.fetch_add(1, std::memory_order_relaxed);
  if (k < kTrackedCells) worked[k] = uint16_t(cell);
  return word;
}

// A list never moves once written, so that other threads can read it while
// more are added: past the end of a chunk it starts in the next, which the
// first thread to reach it allocates.
uint32_t *CNearestColorIndex::Room(size_t number, size_t *offset) {
  const size_t chunkWords = size_t(1) << kChunkBits;
  for (;;) {
    const size_t start = used.fetch_add(number, std::memory_order_relaxed);
    const size_t chunk = start >> kChunkBits;
    if (chunk >= chunkCount) return nullptr;
    if ((start + number - 1) >> kChunkBits != chunk) continue;
    uint32_t *words = chunks[chunk].load(std::memory_order_acquire);
    if (!words) {
      uint32_t *fresh = new (std::nothrow) uint32_t[chunkWords];
      if (!fresh) return nullptr;
      if (chunks[chunk].compare_exchange_strong(words, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
        words = fresh;
      } else {
        delete[] fresh;
      }
    }
    *offset = start;
    return words + (start & (chunkWords - 1));
  }
}

// The cell's word was read with acquire, which orders its chunk's pointer
// and list before.
uint32_t *CNearestColorIndex::List(size_t offset) const {
  return chunks[offset >> kChunkBits].load(std::memory_order_relaxed) + (offset & ((size_t(1) << kChunkBits) - 1));
}

// Four candidates at a time (SSE2, every build's baseline). Each one's
// distance << 8 | its entry orders them as a loop over the entries would:
// the nearest first, of those the lowest entry. Branch-free: a cell's list
// is a few candidates, and the lanes' compare mispredicted half the time.
int CNearestColorIndex::Best(const uint32_t *candidates, int number, uint32_t color) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i target = _mm_unpacklo_epi8(_mm_shuffle_epi32(_mm_cvtsi32_si128(int(color)), 0), zero);
  const __m128i channels = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);  // the entry's byte left out
  __m128i best = _mm_set1_epi32(INT_MAX);
  for (int k = 0; k < number; k += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(candidates + k));
    // Blue, green, red of two candidates in each half, as 16 bits.
    const __m128i low = _mm_and_si128(_mm_sub_epi16(_mm_unpacklo_epi8(four, zero), target), channels);
    const __m128i high = _mm_and_si128(_mm_sub_epi16(_mm_unpackhi_epi8(four, zero), target), channels);
    const __m128 lowSums = _mm_castsi128_ps(_mm_madd_epi16(low, low));  // blue² + green², red² of each
    const __m128 highSums = _mm_castsi128_ps(_mm_madd_epi16(high, high));
    const __m128i distance = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(lowSums, highSums, _MM_SHUFFLE(2, 0, 2, 0))),
                                           _mm_castps_si128(_mm_shuffle_ps(lowSums, highSums, _MM_SHUFFLE(3, 1, 3, 1))));
    best = Least(best, _mm_or_si128(_mm_slli_epi32(distance, 8), _mm_srli_epi32(four, 24)));
  }
  best = Least(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
  best = Least(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(best) & 0xFF;
}

uint8_t CNearestColorIndex::Nearest(uint32_t color) {
  const int r = int(color >> 16), g = int((color >> 8) & 0xFF), b = int(color & 0xFF);
  const size_t cell = size_t(r >> cellBits) << (2 * axisBits) | size_t(g >> cellBits) << axisBits |
                      size_t(b >> cellBits);
  uint32_t word = cells[cell].load(std::memory_order_acquire);
  if (!word) word = WorkOut(cell);
  // No memory for the cell's list: a search of every entry, the cell left
  // to be worked out next time.
  if (!word) return uint8_t(Best(allEntries, int(Padded(size_t(count))), color));
  if (!(word & 511)) return uint8_t(word >> 9);
  return uint8_t(Best(List(word >> 9), int(word & 511), color));
}
