// A true-colour frame with its place in time.
#pragma once

#include <cstddef>
#include <cstdint>

struct TimedFrame {
  const uint8_t *bgra;  // top-down 32-bit BGRA
  size_t rowBytes;
  int width, height;
  double startMs, durationMs;
};
