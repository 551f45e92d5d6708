/*
 * Maps pictures to palette indices in two passes: the first may extend the palette, the second
 * looks up each pixel's nearest entry. Quantize runs GrowPalette only while entries are free, and
 * AddColor appends without altering earlier ones. The palette, its lookup table and the answer
 * cache persist between calls, so results depend on the order of pictures, and cached answers must
 * be dropped whenever the palette changes.
 */
#include "platform/quicktime/flc/AdaptivePaletteQuantizer.h"

#include <cstring>
#include <new>

#include "platform/quicktime/flc/MedianCut.h"

namespace {

// Lies above the 24 colour bits, so a stored black (0x80000000) differs from an empty slot (0).
constexpr uint32_t kUsed = 0x80000000u;
constexpr int kCacheBits = 16;
constexpr size_t kCacheSize = size_t(1) << kCacheBits;

// 0xRRGGBB of a BGRA pixel.
inline uint32_t ColorAt(const uint8_t *pixel) {
  return uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
}

inline uint32_t Hash(uint32_t color) { return color * 0x9E3779B1u; }

// The 5-5-5 histogram bucket of a colour.
inline size_t Bucket(uint32_t color) {
  // Keeps the top five bits of each channel: 0xFF8000 gives 0x7C00 | 0x0200 | 0 = 0x7E00.
  return ((color >> 9) & 0x7C00) | ((color >> 6) & 0x03E0) | ((color >> 3) & 0x001F);
}

}  // namespace

size_t CAdaptivePaletteQuantizer::CColorTable::Slot(uint32_t color) const {
  // The mask works as a modulo only while the slot count is a power of two.
  return Hash(color) >> 8 & (keys.size() - 1);
}

bool CAdaptivePaletteQuantizer::CColorTable::Find(uint32_t color, uint8_t *value) const {
  // Linear probing ends at a match or a free slot, so the table must never fill up. With 1024
  // slots and at most 256 palette colours there is always a free one.
  for (size_t i = Slot(color);; i = (i + 1) & (keys.size() - 1)) {
    if (!keys[i]) return false;
    if (keys[i] == (color | kUsed)) {
      *value = values[i];
      return true;
    }
  }
}

bool CAdaptivePaletteQuantizer::CColorTable::Insert(uint32_t color, uint8_t value) {
  for (size_t i = Slot(color);; i = (i + 1) & (keys.size() - 1)) {
    if (keys[i] == (color | kUsed)) return false;
    if (!keys[i]) {
      keys[i] = color | kUsed;
      values[i] = value;
      return true;
    }
  }
}

void CAdaptivePaletteQuantizer::CColorTable::Clear() {
  std::fill(keys.begin(), keys.end(), 0u);
}

// Needs used < 256. The entry's index is the old value of used, so the increment comes last.
void CAdaptivePaletteQuantizer::AddColor(uint32_t color) {
  palette.rgb[used][0] = uint8_t(color >> 16);
  palette.rgb[used][1] = uint8_t(color >> 8);
  palette.rgb[used][2] = uint8_t(color);
  paletteColors.Insert(color, uint8_t(used));
  ++used;
}

// Adds the picture's new colours when they all fit; otherwise fills the
// remaining room by median cut. True when the palette changed.
bool CAdaptivePaletteQuantizer::GrowPalette(const uint8_t *bgra, size_t rowBytes, int width,
                                            int height) {
  size_t room = size_t(256 - used);
  CColorTable seen(1024);  // holds at most room + 1 <= 257 colours
  std::vector<uint32_t> fresh;
  uint8_t ignored;
  uint32_t last = kUsed;  // no colour
  // Stops at one colour more than fits, which is enough to know that the exact colours cannot all
  // be added.
  for (int y = 0; y < height && fresh.size() <= room; ++y) {
    const uint8_t *pixel = bgra + size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x, pixel += 4) {
      uint32_t color = ColorAt(pixel);
      if (color == last) continue;
      last = color;
      // The palette test comes first, so seen holds only new colours and stays small.
      if (paletteColors.Find(color, &ignored) || !seen.Insert(color, 0)) continue;
      fresh.push_back(color);
      if (fresh.size() > room) break;
    }
  }
  if (fresh.empty()) return false;
  if (fresh.size() <= room) {
    for (uint32_t color : fresh) AddColor(color);
  } else {
    // The list may be incomplete because the scan stopped early, so the picture is read again in
    // full.
    FillByMedianCut(bgra, rowBytes, width, height);
  }
  return true;
}

void CAdaptivePaletteQuantizer::FillByMedianCut(const uint8_t *bgra, size_t rowBytes, int width,
                                                int height) {
  std::vector<HistogramBucket> histogram(size_t(1) << 15);
  uint8_t ignored;
  for (int y = 0; y < height; ++y) {
    const uint8_t *pixel = bgra + size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x, pixel += 4) {
      uint32_t color = ColorAt(pixel);
      if (paletteColors.Find(color, &ignored)) continue;
      // Sums and counts take in each pixel, repeats included, so a frequent colour weighs more in
      // its bucket than a rare one.
      HistogramBucket &b = histogram[Bucket(color)];
      b.red += color >> 16;
      b.green += (color >> 8) & 0xFF;
      b.blue += color & 0xFF;
      ++b.count;
    }
  }
  for (const RgbColor &c : MedianCut(histogram, 256 - used))
    AddColor(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
}

uint8_t CAdaptivePaletteQuantizer::Nearest(uint32_t color) const {
  int r = int(color >> 16), g = int((color >> 8) & 0xFF), b = int(color & 0xFF);
  int best = 0;
  // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry always
  // replaces it. Ties keep the lower index.
  int bestDistance = 1 << 30;
  for (int i = 0; i < used; ++i) {
    int dr = r - palette.rgb[i][0], dg = g - palette.rgb[i][1], db = b - palette.rgb[i][2];
    int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      if (!distance) break;
    }
  }
  return uint8_t(best);
}

bool CAdaptivePaletteQuantizer::Quantize(const uint8_t *bgra, size_t rowBytes, int width,
                                         int height, uint8_t *indices) {
  if (!cache) {
    cache.reset(new (std::nothrow) CacheEntry[kCacheSize]);
    if (!cache) return false;
    std::memset(cache.get(), 0, kCacheSize * sizeof(CacheEntry));
  }
  // A new entry may be nearer than a cached answer, so growth empties the cache. Once all 256
  // entries are used, answers stay valid across pictures.
  if (used < 256 && GrowPalette(bgra, rowBytes, width, height))
    std::memset(cache.get(), 0, kCacheSize * sizeof(CacheEntry));

  for (int y = 0; y < height; ++y) {
    const uint8_t *pixel = bgra + size_t(y) * rowBytes;
    // Output rows are packed at width bytes, whatever the padding of the source rows.
    uint8_t *out = indices + size_t(y) * size_t(width);
    uint32_t last = kUsed;
    uint8_t lastIndex = 0;
    for (int x = 0; x < width; ++x, pixel += 4) {
      uint32_t color = ColorAt(pixel);
      if (color != last) {
        // The top 16 hash bits choose one of 65536 entries. Colours that collide overwrite each
        // other, which costs a new search but never gives a wrong index, since the full colour is
        // compared.
        CacheEntry &entry = cache[Hash(color) >> (32 - kCacheBits)];
        if (entry.key != (color | kUsed)) {
          entry.key = color | kUsed;
          entry.index = Nearest(color);
        }
        last = color;
        lastIndex = entry.index;
      }
      out[x] = lastIndex;
    }
  }
  return true;
}
