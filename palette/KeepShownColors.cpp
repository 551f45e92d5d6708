/*
 * Measures how far each pixel is from the colour now on screen, then chooses between the new and
 * the shown index run by run. The second function tests the distances that the first one writes,
 * stored as `width` values a row without padding.
 */
#include "palette/KeepShownColors.h"

#include <algorithm>
#include <cstring>

void DistancesToShown(const uint8_t *bgra, size_t rowBytes, int width, int height,
                      const RgbPalette &palette, const uint8_t *shown, uint16_t *distances) {
  for (int y = 0; y < height; ++y) {
    const uint8_t *pixel = bgra + size_t(y) * rowBytes;
    const uint8_t *index = shown + size_t(y) * size_t(width);
    uint16_t *out = distances + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x, pixel += 4) {
      const uint8_t *rgb = palette.rgb[index[x]];
      int dr = int(pixel[2]) - rgb[0], dg = int(pixel[1]) - rgb[1], db = int(pixel[0]) - rgb[2];
      // 65535 lies above 255² = 65025, so a clamped distance fails even the largest tolerance.
      out[x] = uint16_t(std::min(dr * dr + dg * dg + db * db, 65535));
    }
  }
}

void KeepShownColors(const uint8_t *fresh, const uint8_t *shown, const uint16_t *distances,
                     int width, int height, int tolerance, int minRun, uint8_t *kept) {
  tolerance = std::min(std::max(tolerance, 0), 255);
  const uint32_t limit = uint32_t(tolerance * tolerance);
  const size_t pixels = size_t(width) * size_t(height);
  std::memcpy(kept, fresh, pixels);
  for (size_t row = 0; row < pixels; row += size_t(width)) {
    const uint16_t *distance = distances + row;
    for (int x = 0; x < width;) {
      if (distance[x] > limit) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < width && distance[end] <= limit) ++end;
      // With minRun 4, a run of three close pixels keeps the fresh indices already copied. Runs do
      // not continue into the next row.
      if (end - x >= minRun) std::memcpy(kept + row + x, shown + row + x, size_t(end - x));
      x = end;
    }
  }
}
