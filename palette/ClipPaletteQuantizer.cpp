#include "palette/ClipPaletteQuantizer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "palette/RunEnd.h"

namespace {

using palette::ColorAt;

inline uint32_t ColorOf(const RgbPalette &palette, int index) {
  return uint32_t(palette.rgb[index][0]) << 16 | uint32_t(palette.rgb[index][1]) << 8 |
         palette.rgb[index][2];
}

constexpr uint32_t kNoColor = 0xFFFFFFFFu;  // no 24-bit colour

// Calls visit(colour) for each pixel whose colour is not the one before it
// in its row, until visit gives false; false then.
template <class Visit>
bool ForEachRunColor(const uint8_t *bgra, size_t rowBytes, int width, int height, Visit visit) {
  for (int y = 0; y < height; ++y) {
    const uint8_t *pixel = bgra + size_t(y) * rowBytes;
    uint32_t last = kNoColor;
    for (int x = 0; x < width; ++x, pixel += 4) {
      uint32_t color = ColorAt(pixel);
      if (color == last) continue;
      last = color;
      if (!visit(color)) return false;
    }
  }
  return true;
}

// The cache of recent colours: sets of two, the more recent first, which
// misses a quarter as often as one slot a colour on busy video.
constexpr int kCacheSetBits = 14;
constexpr size_t kCacheSets = size_t(1) << kCacheSetBits;
constexpr size_t kCacheSize = 2 * kCacheSets;

inline size_t CacheSet(uint32_t color) { return (color * 0x9E3779B1u) >> (32 - kCacheSetBits); }

// A colour farther than this (squared, about 14 levels a channel) from its
// entry is far; kFarPixels of such pixels get up to kFarEntriesAtOnce of
// the kept entries.
constexpr int kFarDistance = 3 * 14 * 14;
constexpr uint64_t kFarPixels = 256;
constexpr int kFarEntriesAtOnce = 4;

inline int SquaredDistance(uint32_t color, const uint8_t *rgb) {
  int dr = int(color >> 16) - rgb[0], dg = int((color >> 8) & 0xFF) - rgb[1],
      db = int(color & 0xFF) - rgb[2];
  return dr * dr + dg * dg + db * db;
}

}  // namespace

CClipPaletteQuantizer::CClipPaletteQuantizer(const PaletteOptions &paletteOptions)
    : options(paletteOptions) {
  options.maxColors = std::min(std::max(options.maxColors, 1), 256);
}

bool CClipPaletteQuantizer::Learn(const uint8_t *bgra, size_t rowBytes, int width, int height) {
  if (settled) return true;  // too late to count
  return learnt.Add(bgra, rowBytes, width, height);
}

bool CClipPaletteQuantizer::Settle() {
  std::vector<CColorHistogram::Entry> colors = learnt.Entries();
  learnt.Clear();
  exact = colors.size() <= size_t(options.maxColors);
  PaletteOptions first = options;
  if (!exact) first.maxColors = std::max(1, options.maxColors - std::max(options.reserved, 0));
  count = ClusteredPalette(colors, first, &chosen);
  if (!count || !nearest.Reset(chosen, count) || !ResetCache()) return false;
  settled = true;
  return true;
}

// `colors` get up to `most` new entries, each its own when they fit, else
// clustered.
bool CClipPaletteQuantizer::AddEntries(const std::vector<CColorHistogram::Entry> &colors, int most) {
  PaletteOptions room = options;
  room.maxColors = most;
  RgbPalette added;
  int more = ClusteredPalette(colors, room, &added);
  if (!more) return false;
  std::memcpy(chosen.rgb[count], added.rgb, size_t(more) * 3);
  count += more;
  return nearest.Reset(chosen, count) && ResetCache();
}

// While the palette is exact, the colours a picture brings that have no
// entry yet get entries before it is mapped.
bool CClipPaletteQuantizer::TakeNewColors(const uint8_t *bgra, size_t rowBytes, int width,
                                          int height) {
  CColorHistogram fresh;
  if (!ForEachRunColor(bgra, rowBytes, width, height, [&](uint32_t color) {
        return ColorOf(chosen, nearest.Nearest(color)) == color || fresh.AddColor(color, 1);
      }))
    return false;
  if (!fresh.Size()) return true;
  if (fresh.Size() > size_t(options.maxColors - count)) exact = false;
  return AddEntries(fresh.Entries(), options.maxColors - count);
}

// Colours far from their entry get kept entries once they cover enough
// pixels, a few at a time, so that a short burst of noise cannot take all.
bool CClipPaletteQuantizer::TakeFarColors() {
  std::vector<CColorHistogram::Entry> colors = far.Entries();
  uint64_t pixels = 0;
  for (const CColorHistogram::Entry &entry : colors) pixels += entry.count;
  if (pixels < kFarPixels) return true;
  far.Clear();
  return AddEntries(colors, std::min(kFarEntriesAtOnce, options.maxColors - count));
}

bool CClipPaletteQuantizer::Quantize(const uint8_t *bgra, size_t rowBytes, int width, int height,
                                     uint8_t *indices) {
  if (!settled) {
    if (!learnt.Size() && !learnt.Add(bgra, rowBytes, width, height)) return false;
    if (!Settle()) return false;
  }
  if (exact && count < options.maxColors && !TakeNewColors(bgra, rowBytes, width, height))
    return false;

  // Rows of long runs go run by run; busy rows pixel by pixel, which
  // spares the guesses about where a run ends. The row before decides.
  bool busy = false;
  for (int y = 0; y < height; ++y) {
    const uint8_t *pixel = bgra + size_t(y) * rowBytes;
    uint8_t *out = indices + size_t(y) * size_t(width);
    int runs = busy ? MapBusyRow(pixel, width, out) : MapRowByRuns(pixel, width, out);
    busy = runs > width / 4;
  }
  if (!FlushCache(bgra, rowBytes, width, height)) return false;
  UpdateFinal();
  return count == options.maxColors || TakeFarColors();
}

inline void CClipPaletteQuantizer::Accumulate(const CachedColor &cached) {
  uint32_t color = cached.key >> 8;
  Sum &sum = sums[uint8_t(cached.key)];
  sum.rgb[0] += uint64_t(color >> 16) * cached.pixels;
  sum.rgb[1] += uint64_t((color >> 8) & 0xFF) * cached.pixels;
  sum.rgb[2] += uint64_t(color & 0xFF) * cached.pixels;
  sum.pixels += cached.pixels;
}

// `table` is the cache, passed in so that the callers keep it in a register
// (their index stores may alias any member).
inline CClipPaletteQuantizer::CachedColor &CClipPaletteQuantizer::Lookup(CachedColor *table,
                                                                         uint32_t color) {
  CachedColor *set = &table[2 * CacheSet(color)];
  if (set[0].key >> 8 == color) return set[0];
  if (set[1].key >> 8 != color) {
    Accumulate(set[1]);  // the older one leaves
    set[1] = CachedColor{color << 8 | nearest.Nearest(color), 0};
  }
  std::swap(set[0], set[1]);
  return set[0];
}

// Returns the number of runs of one colour in the row.
int CClipPaletteQuantizer::MapRowByRuns(const uint8_t *row, int width, uint8_t *out) {
  CachedColor *const table = cache.get();
  int runs = 0;
  for (int x = 0; x < width; ++runs) {
    uint32_t color = ColorAt(row + 4 * size_t(x));
    int end = palette::RunEnd(row, x, width, color);
    CachedColor &cached = Lookup(table, color);
    cached.pixels += uint32_t(end - x);
    // A short run as one store of eight, where the row has room: the
    // bytes past it belong to runs that are written after it.
    if (end - x <= 8 && x + 8 <= width) {
      const uint64_t eight = 0x0101010101010101ull * uint8_t(cached.key);
      std::memcpy(out + x, &eight, sizeof eight);
    } else {
      std::memset(out + x, uint8_t(cached.key), size_t(end - x));
    }
    x = end;
  }
  return runs;
}

int CClipPaletteQuantizer::MapBusyRow(const uint8_t *pixel, int width, uint8_t *out) {
  CachedColor *const table = cache.get();
  uint32_t last = kNoColor;
  int runs = 0;
  for (int x = 0; x < width; ++x, pixel += 4) {
    uint32_t color = ColorAt(pixel);
    runs += color != last;
    last = color;
    CachedColor &cached = Lookup(table, color);
    ++cached.pixels;
    out[x] = uint8_t(cached.key);
  }
  return runs;
}

// Every slot empty: a set holds only colours that hash to it, so colour 0
// marks all sets but its own, and colour 1 that one.
bool CClipPaletteQuantizer::ResetCache() {
  if (!cache) cache.reset(new (std::nothrow) CachedColor[kCacheSize]);
  if (!cache) return false;
  std::fill(cache.get(), cache.get() + kCacheSize, CachedColor{0, 0});
  CachedColor *own = &cache[2 * CacheSet(0)];
  own[0] = own[1] = CachedColor{1u << 8, 0};
  return true;
}

// Adds what the cache counted for the picture just mapped to the sums;
// while entries are kept back, notes the colours that lie far from their
// entry. Only the sets of the picture's colours hold counts: a small
// picture's are found from its pixels, so that its flush costs its size
// rather than the cache's. Either way the slots go in ascending order.
bool CClipPaletteQuantizer::FlushCache(const uint8_t *bgra, size_t rowBytes, int width, int height) {
  const bool noteFar = !exact && count < options.maxColors;
  CachedColor *const table = cache.get();
  if (uint64_t(width) * uint64_t(height) >= kCacheSets / 2) {
    // One pass over the slots. With no colours to note and most slots
    // busy (as the last picture left them), every slot is added, an idle
    // one adding nothing, which spares a branch that busy video cannot
    // predict; else the idle ones are skipped, one test each.
    size_t busy = 0;
    if (!noteFar && busySlots > kCacheSize / 2) {
      for (size_t slot = 0; slot < kCacheSize; ++slot) {
        busy += table[slot].pixels != 0;
        Accumulate(table[slot]);
        table[slot].pixels = 0;
      }
    } else {
      for (size_t slot = 0; slot < kCacheSize; ++slot) {
        if (!table[slot].pixels) continue;
        ++busy;
        if (!FlushSlot(table[slot], noteFar)) return false;
      }
    }
    busySlots = busy;
    return true;
  }
  uint64_t touched[kCacheSets / 64] = {};
  ForEachRunColor(bgra, rowBytes, width, height, [&](uint32_t color) {
    size_t set = CacheSet(color);
    touched[set / 64] |= uint64_t(1) << (set % 64);
    return true;
  });
  for (size_t word = 0; word < kCacheSets / 64; ++word) {
    for (uint64_t bits = touched[word]; bits; bits &= bits - 1) {
      CachedColor *set = &table[2 * (word * 64 + size_t(__builtin_ctzll(bits)))];
      for (int slot = 0; slot < 2; ++slot)
        if (set[slot].pixels && !FlushSlot(set[slot], noteFar)) return false;
    }
  }
  return true;
}

bool CClipPaletteQuantizer::FlushSlot(CachedColor &cached, bool noteFar) {
  Accumulate(cached);
  uint32_t color = cached.key >> 8;
  if (noteFar && SquaredDistance(color, chosen.rgb[uint8_t(cached.key)]) > kFarDistance &&
      !far.AddColor(color, cached.pixels))
    return false;
  cached.pixels = 0;
  return true;
}

void CClipPaletteQuantizer::UpdateFinal() {
  final = chosen;
  for (int i = 0; i < count; ++i) {
    const Sum &sum = sums[i];
    if (!sum.pixels) continue;
    for (int c = 0; c < 3; ++c) final.rgb[i][c] = uint8_t((sum.rgb[c] + sum.pixels / 2) / sum.pixels);
  }
}
