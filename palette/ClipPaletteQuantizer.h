// The quantiser of the exporter. It chooses the palette from the pictures
// it learnt before the first one is mapped (the look-ahead), by clustering
// their colours, and keeps a few entries back for colours that appear only
// later: colours far from every entry, once enough pixels of them were
// mapped, get entries of their own from the next picture on. A clip of at
// most 256 colours in all keeps them exactly (the free entries take the
// new colours of a picture before it is mapped). Each pixel maps to its
// exact nearest entry, and each entry's final colour is the mean of all the
// colours mapped to it over the whole clip, which never raises and usually
// lowers the error: the file's palette is only written at its end.
#pragma once

#include <memory>

#include "palette/ClusteredPalette.h"
#include "palette/ColorHistogram.h"
#include "palette/ColorQuantizer.h"
#include "palette/NearestColorIndex.h"

class CClipPaletteQuantizer : public CColorQuantizer {
 public:
  explicit CClipPaletteQuantizer(const PaletteOptions &options = PaletteOptions());

  bool Learn(const uint8_t *bgra, size_t rowBytes, int width, int height) override;
  bool Quantize(const uint8_t *bgra, size_t rowBytes, int width, int height,
                uint8_t *indices) override;
  const RgbPalette &Palette() const override { return final; }

  // Entries chosen so far, and the colours they map as chosen (before
  // the means).
  int ColorsUsed() const { return count; }
  const RgbPalette &ChosenPalette() const override { return chosen; }

 private:
  struct Sum {
    uint64_t rgb[3];
    uint64_t pixels;
  };
  // A recent colour, its entry, and how many pixels of it were mapped
  // since it was last added to the sums.
  struct CachedColor {
    uint32_t key;  // colour << 8 | index
    uint32_t pixels;
  };

  bool Settle();
  bool TakeNewColors(const uint8_t *bgra, size_t rowBytes, int width, int height);
  bool AddEntries(const std::vector<CColorHistogram::Entry> &colors, int most);
  bool TakeFarColors();
  int MapRowByRuns(const uint8_t *row, int width, uint8_t *indices);
  int MapBusyRow(const uint8_t *bgra, int width, uint8_t *indices);
  CachedColor &Lookup(CachedColor *table, uint32_t color);
  bool ResetCache();
  bool FlushCache(const uint8_t *bgra, size_t rowBytes, int width, int height);
  // Adds a slot that counted pixels to the sums (and, with noteFar, its
  // colour to the far ones when it lies far from its entry).
  bool FlushSlot(CachedColor &cached, bool noteFar);
  void Accumulate(const CachedColor &cached);
  void UpdateFinal();

  PaletteOptions options;
  CColorHistogram learnt;
  CColorHistogram far;  // colours mapped far from their entry, not yet taken
  bool settled = false;
  bool exact = false;  // the palette holds every colour learnt
  int count = 0;
  RgbPalette chosen;  // what pixels are mapped against
  RgbPalette final;   // the means of what was mapped
  Sum sums[256] = {};
  CNearestColorIndex nearest;
  std::unique_ptr<CachedColor[]> cache;
  size_t busySlots = 0;  // slots that counted pixels at the last flush
};
