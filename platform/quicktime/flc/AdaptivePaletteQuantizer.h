// The first quantiser: the palette fills up with the exact colours pictures
// bring while there is room (so clips of up to 256 colours in all come out
// exact); a picture that brings more new colours than there is room for
// fills the rest by median cut of those colours. Every pixel then maps to
// its nearest palette colour, through a cache of recent answers.
#pragma once

#include <memory>
#include <vector>

#include "platform/quicktime/flc/ColorQuantizer.h"

class CAdaptivePaletteQuantizer : public CColorQuantizer {
 public:
  bool Quantize(const uint8_t *bgra, size_t rowBytes, int width, int height,
                uint8_t *indices) override;
  const RgbPalette &Palette() const override { return palette; }

  int ColorsUsed() const { return used; }

 private:
  // Open-addressing set of colours (0xRRGGBB) with a byte of value each.
  class CColorTable {
   public:
    explicit CColorTable(size_t slots) : keys(slots, 0), values(slots, 0) {}
    bool Find(uint32_t color, uint8_t *value) const;
    bool Insert(uint32_t color, uint8_t value);  // false when already there
    void Clear();

   private:
    size_t Slot(uint32_t color) const;
    std::vector<uint32_t> keys;  // color | kUsed, 0 for a free slot
    std::vector<uint8_t> values;
  };

  struct CacheEntry {
    uint32_t key;  // color | kUsed
    uint8_t index;
  };

  bool GrowPalette(const uint8_t *bgra, size_t rowBytes, int width, int height);
  void FillByMedianCut(const uint8_t *bgra, size_t rowBytes, int width, int height);
  void AddColor(uint32_t color);
  uint8_t Nearest(uint32_t color) const;

  RgbPalette palette;
  int used = 0;
  CColorTable paletteColors{1024};
  std::unique_ptr<CacheEntry[]> cache;
};
