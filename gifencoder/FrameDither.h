// Dithering for the frame encoder's mapping: the colour each pixel being
// decided is looked up as, so that a colour between palette entries shows
// as a fine mix of them rather than as bands. The mapping tells it only
// about the pixels it decides afresh: a pixel left as it is on screen takes
// no part, so a still area keeps its pixels from frame to frame (no
// flicker) and passes no error on, and no error reaches it.
//
// Ordered: an 8x8 threshold matrix fixed to the picture's coordinates,
// scaled to the spacing of the palette around the pixel's colour, so a
// colour keeps its pattern wherever and whenever it is decided.
// Diffusion: each decided pixel's error goes to its decided neighbours to
// the right and below (Floyd and Steinberg's weights), within one band of
// rows: a band starts with no error, so the result depends on the bands
// alone, which the picture fixes, and not on which thread maps which.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gifencoder/GifFrameEncoder.h"
#include "gifencoder/NearestColorCache.h"

class CBandDither {
 public:
  CBandDither();
  virtual ~CBandDither();
  CBandDither(const CBandDither &) = delete;
  CBandDither &operator=(const CBandDither &) = delete;

  // Ready for a band of rows width wide, dithered by form (not none)
  // against the palette's first colors entries (0xRRGGBB); generation
  // names that palette, so that its spacing is worked out once. False when
  // out of memory.
  bool StartBand(GifDither form, const uint32_t *entries, int colors, uint64_t generation, int width);
  // Before each row of the band, from its first down; y is the row's in
  // the picture.
  void StartRow(int y);
  // The colour to look up for the pixel at x of the row, whose source is
  // color (0xRRGGBB); nearest answers for the band's palette.
  uint32_t Target(int x, uint32_t color, CNearestColorCache &nearest) {
    return form == GifDither::ordered ? OrderedTarget(x, color, nearest) : DiffusedTarget(x, color);
  }
  // The pixel at x, looked up as target, shows shown (0xRRGGBB).
  void Shown(int x, uint32_t target, uint32_t shown) {
    if (form == GifDither::diffusion) Diffuse(x, target, shown);
  }

 private:
  uint32_t OrderedTarget(int x, uint32_t color, CNearestColorCache &nearest) {
    uint64_t &slot = mixes[(color * 0x9E3779B1u) >> (32 - kMixBits)];
    if (slot >> 24 != (uint64_t(color) << 16 | tag)) slot = MixOf(color, nearest);
    return palette[thresholds[x & 7] < (slot & 0xFF) ? slot >> 8 & 0xFF : slot >> 16 & 0xFF];
  }
  bool StartOrdered(int colors, uint64_t generation);
  // A colour's mix: its colour, the tag, the near and far entries and the
  // far one's share of 64, packed as a slot holds it.
  uint64_t MixOf(uint32_t color, CNearestColorCache &nearest);
  int Spacing(int entry);
  uint32_t DiffusedTarget(int x, uint32_t color) const {
    const int *owed = thisRow + size_t(x + 1) * 3;
    return Rgb(Channel(color, 16) + (owed[0] + 8) / 16, Channel(color, 8) + (owed[1] + 8) / 16,
               Channel(color, 0) + (owed[2] + 8) / 16);
  }
  void Diffuse(int x, uint32_t target, uint32_t shown) {
    const int error[3] = {Channel(target, 16) - Channel(shown, 16), Channel(target, 8) - Channel(shown, 8),
                          Channel(target, 0) - Channel(shown, 0)};
    int *right = thisRow + size_t(x + 2) * 3;
    int *below = nextRow + size_t(x) * 3;  // the pixel below and left
    for (int c = 0; c < 3; ++c) {
      right[c] += kRight * error[c];
      below[c] += kBelowLeft * error[c];
      below[3 + c] += kBelow * error[c];
      below[6 + c] += kBelowRight * error[c];
    }
    thisFirst = std::min(thisFirst, x + 2);
    thisEnd = std::max(thisEnd, x + 3);
    nextFirst = std::min(nextFirst, x);
    nextEnd = std::max(nextEnd, x + 3);
  }
  // The error of a pixel is owed in sixteenths: 7 to the right, 3, 5 and 1
  // to the row below, left to right, all of it. Passed on at three
  // quarters, test patterns and fractal zooms came 0.45 dB and 0.005 SSIM
  // nearer their source, but a dark grey between black and white showed
  // black alone: a damped error never reaches the midpoint. Sierra's
  // lighter 8, 4 and 4 patterned a gradient as well and video 0.3 dB and
  // 0.005 SSIM worse. Serpentine rows are not an option: the mapping runs
  // left to right.
  static constexpr int kRight = 7, kBelowLeft = 3, kBelow = 5, kBelowRight = 1;
  static int Channel(uint32_t color, int shift) { return int(color >> shift & 0xFF); }
  static int Clamp(int level) { return std::min(std::max(level, 0), 255); }
  static uint32_t Rgb(int red, int green, int blue) {
    return uint32_t(Clamp(red)) << 16 | uint32_t(Clamp(green)) << 8 | uint32_t(Clamp(blue));
  }
  void ClearErrors(int *errors, int &first, int &end);

  GifDither form = GifDither::none;
  const uint32_t *palette = nullptr;
  // Ordered: each entry's distance to its nearest other entry (-1 until
  // asked), each colour's mix remembered (a slot a colour, of the palette
  // whose tag it holds, as most colours recur through a frame), and the
  // current row of the matrix.
  static constexpr int kMixBits = 16;
  int paletteColors = 0;
  int spacing[256] = {};
  uint64_t mixGeneration = 0;
  uint16_t tag = 0;
  std::unique_ptr<uint64_t[]> mixes;
  const uint8_t *thresholds = nullptr;
  // Diffusion: the error (sixteenths of a level, three channels a pixel)
  // owed to this row's pixels and the next row's, each with one pixel of
  // room either side, and the range of pixels each holds any in.
  std::unique_ptr<int[]> errorRows;
  int capacity = 0;  // pixels a row, room included
  int *thisRow = nullptr, *nextRow = nullptr;
  static constexpr int kNoError = 1 << 30;  // a first pixel: none is owed any
  int thisFirst = kNoError, thisEnd = 0, nextFirst = kNoError, nextEnd = 0;
  bool firstRow = true;
};

// One band ditherer a worker thread.
class CFrameDither {
 public:
  // The thread's ditherer, started for a band (see CBandDither::StartBand);
  // null when form is none. False when out of memory.
  bool ForBand(int thread, GifDither form, const uint32_t *entries, int colors, uint64_t generation, int width,
               CBandDither **dither);

 private:
  std::unique_ptr<CBandDither> dithers[CBandWorkers::kMostThreads];
};
