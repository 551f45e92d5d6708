// A frame the GIF frame encoder has mapped to palette indices, waiting to
// be LZW-coded into its GIF file: all that file needs besides the codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "palette/RgbPalette.h"

struct CMappedGifFrame {
  int screenWidth = 0, screenHeight = 0;
  // The image: its place on the screen and its indices, the first at
  // indices[offset], rows stride apart (where they lie in the screen's).
  int left = 0, top = 0, width = 0, height = 0;
  std::unique_ptr<uint8_t[]> indices;
  size_t capacity = 0;  // of indices
  size_t offset = 0, stride = 0;
  int colors = 0;            // in the table
  int transparentIndex = -1;  // -1: none
  RgbPalette palette;
  uint16_t delayHundredths = 0;
};
