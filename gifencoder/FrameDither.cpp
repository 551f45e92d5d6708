#include "gifencoder/FrameDither.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The 8x8 Bayer matrix: each threshold 0 to 63 as far from the ones before
// it as the grid allows, so any share of pixels above a threshold is an
// even pattern.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

}  // namespace

CBandDither::CBandDither() = default;
CBandDither::~CBandDither() = default;

bool CBandDither::StartBand(GifDither newForm, const uint32_t *entries, int colors, uint64_t generation,
                            int width) {
  form = newForm;
  palette = entries;
  firstRow = true;
  if (form == GifDither::ordered && !StartOrdered(colors, generation)) return false;
  if (form != GifDither::diffusion) return true;
  const int needed = width + 2;
  if (needed > capacity) {
    errorRows.reset(new (std::nothrow) int[size_t(needed) * 6]);
    if (!errorRows) {
      capacity = 0;
      return false;
    }
    capacity = needed;
    std::memset(errorRows.get(), 0, size_t(needed) * 6 * sizeof(int));
    thisRow = errorRows.get();
    nextRow = thisRow + size_t(needed) * 3;
    thisFirst = nextFirst = kNoError;
    thisEnd = nextEnd = 0;
  }
  // A band owes nothing to the one before.
  ClearErrors(thisRow, thisFirst, thisEnd);
  ClearErrors(nextRow, nextFirst, nextEnd);
  return true;
}

void CBandDither::ClearErrors(int *errors, int &first, int &end) {
  if (end > first) std::memset(errors + size_t(first) * 3, 0, size_t(end - first) * 3 * sizeof(int));
  first = kNoError;
  end = 0;
}

void CBandDither::StartRow(int y) {
  thresholds = kBayer[y & 7];
  if (form != GifDither::diffusion) return;
  if (!firstRow) {
    // What this row was owed is spent: it becomes the row below.
    ClearErrors(thisRow, thisFirst, thisEnd);
    std::swap(thisRow, nextRow);
    std::swap(thisFirst, nextFirst);
    std::swap(thisEnd, nextEnd);
  }
  firstRow = false;
}

bool CBandDither::StartOrdered(int colors, uint64_t generation) {
  if (!mixes) mixes.reset(new (std::nothrow) uint64_t[size_t(1) << kMixBits]());
  if (!mixes) return false;
  if (mixGeneration == generation) return true;
  mixGeneration = generation;
  paletteColors = colors;
  std::fill(spacing, spacing + 256, -1);
  if (++tag == 0) {  // every tag used: the slots are emptied once
    std::memset(mixes.get(), 0, (size_t(1) << kMixBits) * sizeof(uint64_t));
    tag = 1;
  }
  return true;
}

int CBandDither::Spacing(int entry) {
  if (spacing[entry] >= 0) return spacing[entry];
  int closest = paletteColors > 1 ? 3 * 255 * 255 : 0;
  for (int j = 0; j < paletteColors; ++j) {
    if (j == entry) continue;
    const int r = Channel(palette[entry], 16) - Channel(palette[j], 16);
    const int g = Channel(palette[entry], 8) - Channel(palette[j], 8);
    const int b = Channel(palette[entry], 0) - Channel(palette[j], 0);
    closest = std::min(closest, r * r + g * g + b * b);
  }
  return spacing[entry] = int(std::lround(std::sqrt(double(closest))));
}

uint64_t CBandDither::MixOf(uint32_t color, CNearestColorCache &nearest) {
  // The colour is shown as a mix of its nearest entry and the next one
  // beyond it (looked for a spacing past the colour), in the share its
  // place between them asks: the threshold picks the far one in that
  // share of the matrix's pixels. An entry's own colour is never mixed.
  const uint8_t near = nearest.Nearest(color);
  const uint32_t nearEntry = palette[near];
  int residual[3], length2 = 0;
  for (int c = 0; c < 3; ++c) {
    residual[c] = Channel(color, 16 - 8 * c) - Channel(nearEntry, 16 - 8 * c);
    length2 += residual[c] * residual[c];
  }
  uint8_t far = near;
  int64_t share = 0;
  if (length2 > 0) {
    const double reach = 1 + Spacing(near) / std::sqrt(double(length2));
    int probe[3];
    for (int c = 0; c < 3; ++c) probe[c] = Channel(nearEntry, 16 - 8 * c) + int(std::lround(residual[c] * reach));
    far = nearest.Nearest(Rgb(probe[0], probe[1], probe[2]));
    int64_t along = 0, span2 = 0;
    for (int c = 0; c < 3; ++c) {
      const int step = Channel(palette[far], 16 - 8 * c) - Channel(nearEntry, 16 - 8 * c);
      along += residual[c] * step;
      span2 += step * step;
    }
    // The far entry where (threshold + 1/2) / 64 < along / span2.
    const int64_t excess = 128 * along - span2;
    if (span2 > 0 && excess > 0) share = std::min<int64_t>(64, (excess + 2 * span2 - 1) / (2 * span2));
  }
  return uint64_t(color) << 40 | uint64_t(tag) << 24 | uint64_t(near) << 16 | uint64_t(far) << 8 | uint64_t(share);
}

bool CFrameDither::ForBand(int thread, GifDither form, const uint32_t *entries, int colors, uint64_t generation,
                           int width, CBandDither **dither) {
  *dither = nullptr;
  if (form == GifDither::none) return true;
  std::unique_ptr<CBandDither> &mine = dithers[thread];
  if (!mine) mine.reset(new (std::nothrow) CBandDither());
  if (!mine || !mine->StartBand(form, entries, colors, generation, width)) return false;
  *dither = mine.get();
  return true;
}
