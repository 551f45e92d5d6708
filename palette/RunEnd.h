// Where a run of one colour ends in a row of 32-bit BGRA pixels (alpha
// ignored): the scalar scan, two pixels a compare, is the reference; the
// SSE2 scan, eight pixels a step, is what the quantiser uses wherever SSE2
// is there (the baseline of every x86 target of this code).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace palette {

// One 32-bit load: BGRA in memory is 0xAARRGGBB as a little-endian word.
inline uint32_t ColorAt(const uint8_t *pixel) {
  uint32_t word;
  std::memcpy(&word, pixel, sizeof word);
  return word & 0xFFFFFFu;
}

// The end of the run of `color` (row[x]'s colour) that starts at row[x].
inline int RunEndScalar(const uint8_t *row, int x, int width, uint32_t color) {
  constexpr uint64_t kColorBits = 0x00FFFFFF00FFFFFFull;
  uint64_t pattern = uint64_t(color) << 32 | color;
  int end = x + 1;
  for (; end + 2 <= width; end += 2) {
    uint64_t pair;
    std::memcpy(&pair, row + 4 * size_t(end), sizeof pair);
    uint64_t differ = (pair ^ pattern) & kColorBits;
    if (differ) return end + (uint32_t(differ) ? 0 : 1);
  }
  if (end < width && ColorAt(row + 4 * size_t(end)) == color) ++end;
  return end;
}

#if defined(__SSE2__)
inline int RunEndSse2(const uint8_t *row, int x, int width, uint32_t color) {
  const __m128i pattern = _mm_set1_epi32(int(color));
  const __m128i colorBits = _mm_set1_epi32(0x00FFFFFF);
  auto equal = [&](int at) {
    __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 4 * size_t(at)));
    return _mm_cmpeq_epi32(_mm_and_si128(pixels, colorBits), pattern);
  };
  int end = x + 1;
  // Most runs in a row of runs are short: the next four pixels first.
  if (end + 4 <= width) {
    int same = _mm_movemask_ps(_mm_castsi128_ps(equal(end)));
    if (same != 0xF) return end + __builtin_ctz(~unsigned(same));
    end += 4;
    for (; end + 8 <= width; end += 8) {
      int both = _mm_movemask_ps(_mm_castsi128_ps(equal(end))) |
                 _mm_movemask_ps(_mm_castsi128_ps(equal(end + 4))) << 4;
      if (both != 0xFF) return end + __builtin_ctz(~unsigned(both));
    }
  }
  return RunEndScalar(row, end - 1, width, color);
}
#endif

inline int RunEnd(const uint8_t *row, int x, int width, uint32_t color) {
#if defined(__SSE2__)
  return RunEndSse2(row, x, width, color);
#else
  return RunEndScalar(row, x, width, color);
#endif
}

}  // namespace palette
