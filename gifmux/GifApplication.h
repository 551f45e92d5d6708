// Application extension (label 0xFF): an 8-byte identifier, a 3-byte
// authentication code and the application's data sub-blocks.
#pragma once
#include "gifmux/GifBlock.h"

class CGifApplication : public CGifExtension {
public:
  CGifApplication();

  const uint8_t *ReadBody(const uint8_t *p, const uint8_t *end) override;
  bool WriteBody(ByteBuffer &out) const override;

  // A NETSCAPE2.0 (or ANIMEXTS1.0) block carrying a loop count: whether
  // and how often the whole animation repeats, which is the stream's to
  // say, not one frame's.
  bool IsLoopingBlock() const;

  uint8_t identifier[8];
  uint8_t authCode[3];
  ByteBuffer data;  // the sub-blocks' payload, joined
};
