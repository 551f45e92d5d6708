// Turns true-colour pictures into indices of one palette that serves the
// whole file. Its own unit so that better or faster quantisers can replace
// the first one without touching the encoder or the exporter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/quicktime/flc/RgbPalette.h"

class CColorQuantizer {
 public:
  virtual ~CColorQuantizer() = default;

  // Maps a top-down 32-bit BGRA picture (alpha ignored) to `width` x
  // `height` indices. The palette may gain entries, but an entry once used
  // keeps its colour, so that earlier pictures stay right. False when out of
  // memory (the indices are then undefined).
  virtual bool Quantize(const uint8_t *bgra, size_t rowBytes, int width, int height,
                        uint8_t *indices) = 0;

  virtual const RgbPalette &Palette() const = 0;
};
