/*
 * Reads the fixed start of an FLC file, checks its magic number and returns the stored 16-bit
 * frame count; on failure *frames stays untouched.
 */
#include "tools/common/FlcFrameCount.h"

#include "platform/quicktime/flc/FlcFormat.h"
#include "platform/quicktime/flc/LittleEndian.h"

bool FlcFrameCount(std::FILE *file, uint32_t *frames) {
  uint8_t header[flc::kHeaderFrames + 2];
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(header, 1, sizeof header, file) != sizeof header ||
      GetU16(header + flc::kHeaderMagic) != flc::kMagic) {
    return false;
  }
  *frames = GetU16(header + flc::kHeaderFrames);
  return true;
}
