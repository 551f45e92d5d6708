// An FLC file as ffmpeg decodes it: every frame (the ring frame included, as
// ffmpeg shows it) in 24-bit RGB, so that a test sees what a player shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DecodedFlc {
  bool decoded = false;
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> frames;

  // The colour of a pixel, 0xRRGGBB.
  uint32_t Pixel(size_t frame, int x, int y) const;
};

// Reads the size from the file's header, then decodes with ffmpeg.
DecodedFlc DecodeFlc(const std::string &path);
