// Turns true-colour pictures into indices of one palette that serves the
// whole file. Its own unit so that better or faster quantisers can replace
// one another without touching the encoder or the exporter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "palette/RgbPalette.h"

class CColorQuantizer {
 public:
  virtual ~CColorQuantizer() = default;

  // A top-down 32-bit BGRA picture (alpha ignored) that will be mapped
  // later: its colours count when the palette is chosen. False when out of
  // memory.
  virtual bool Learn(const uint8_t *bgra, size_t rowBytes, int width, int height) = 0;

  // Maps a picture to `width` x `height` indices. The indices a picture
  // gets are final; the palette's colours are final once the last picture
  // is mapped (the file's palette is written at its end). False when out
  // of memory (the indices are then undefined).
  virtual bool Quantize(const uint8_t *bgra, size_t rowBytes, int width, int height,
                        uint8_t *indices) = 0;

  virtual const RgbPalette &Palette() const = 0;

  // The colours the pixels were mapped against: what an index stands for
  // while the clip is being mapped (the final palette may refine them).
  virtual const RgbPalette &ChosenPalette() const { return Palette(); }
};
