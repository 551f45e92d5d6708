// Plain text extension (label 0x01): a text grid whose characters are kept,
// like a comment's, in text.
#pragma once
#include "gifmux/GifComment.h"

class CGifPlainText : public CGifComment {
public:
  CGifPlainText();

  const uint8_t *ReadBody(const uint8_t *p, const uint8_t *end) override;
  bool WriteBody(ByteBuffer &out) const override;

  uint16_t gridLeft;
  uint16_t gridTop;
  uint16_t gridWidth;
  uint16_t gridHeight;
  uint8_t cellWidth;
  uint8_t cellHeight;
  uint8_t foregroundIndex;
  uint8_t backgroundIndex;
};
