#include "gifmux/GifNetscapeLoop.h"

#include <cstring>

CGifNetscapeLoop::CGifNetscapeLoop() {
  std::memcpy(identifier, "NETSCAPE", sizeof identifier);
  std::memcpy(authCode, "2.0", sizeof authCode);
  // Sub-block index 1, then the 16-bit loop count 0.
  const uint8_t loopForever[3] = {0x01, 0x00, 0x00};
  data.Append(loopForever, sizeof loopForever);
}
