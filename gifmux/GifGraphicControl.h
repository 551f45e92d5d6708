// Graphic control extension (label 0xF9): the frame's delay, disposal and
// transparency.
#pragma once
#include "gifmux/GifBlock.h"

class CGifGraphicControl : public CGifExtension {
public:
  CGifGraphicControl();

  const uint8_t *ReadBody(const uint8_t *p, const uint8_t *end) override;
  bool WriteBody(ByteBuffer &out) const override;

  // The delay field: delay * 100 + 0.5 truncated, held to 0..65535 so that a
  // negative or very long duration cannot wrap around.
  uint16_t DelayHundredths() const;

  double delay;           // seconds
  uint8_t disposal;       // the packed byte's disposal bits, in place (mask 0x1C)
  uint8_t userInput;      // 0 or 1
  uint8_t transparent;    // 0 or 1
  uint8_t transparentIndex;
};
