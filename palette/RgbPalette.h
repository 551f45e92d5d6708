// The 256 colours an 8-bit picture's indices refer to.
#pragma once

#include <cstdint>

struct RgbPalette {
  uint8_t rgb[256][3] = {};
};
