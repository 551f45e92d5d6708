#include "tools/host/AviStatedLength.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

uint32_t LittleEndian32(const unsigned char *p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

double AviStatedSeconds(const std::wstring &path) {
  // "RIFF" size "AVI " "LIST" size "hdrl" "avih" size, then the main
  // header: microseconds a frame at 32, the frame count at 48.
  unsigned char header[52];
  FILE *file = _wfopen(path.c_str(), L"rb");
  if (!file) return 0;
  const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
  std::fclose(file);
  if (!read || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "AVI LIST", 8) != 0 ||
      std::memcmp(header + 20, "hdrlavih", 8) != 0) {
    return 0;
  }
  return LittleEndian32(header + 32) * 1e-6 * LittleEndian32(header + 48);
}
