/*
 * Takes the picture size from the file's first 12 bytes and uses it to cut ffmpeg's raw output,
 * which has no frame boundaries, into frames. A step that fails returns early with decoded still
 * false.
 */
#include "tests/faults/DecodedFlc.h"

#include <cstdio>

uint32_t DecodedFlc::Pixel(size_t frame, int x, int y) const {
  const uint8_t *p = &frames[frame][(static_cast<size_t>(y) * width + x) * 3];
  return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

DecodedFlc DecodeFlc(const std::string &path) {
  DecodedFlc result;
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return result;
  uint8_t header[12] = {};
  const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
  std::fclose(file);
  if (!read) return result;
  // Low byte first: 0x40, 0x01 reads as 320.
  result.width = header[8] | header[9] << 8;
  result.height = header[10] | header[11] << 8;
  const std::string command = "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 - </dev/null";
  std::FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  const size_t frameBytes = static_cast<size_t>(result.width) * result.height * 3;
  std::vector<uint8_t> frame(frameBytes);
  while (frameBytes > 0 && std::fread(frame.data(), 1, frameBytes, pipe) == frameBytes) result.frames.push_back(frame);
  // pclose stands first so that it runs even when no frame was read.
  result.decoded = pclose(pipe) == 0 && !result.frames.empty();
  return result;
}
