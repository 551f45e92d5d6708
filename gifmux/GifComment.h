// Comment extension (label 0xFE): free text in data sub-blocks.
#pragma once
#include "gifmux/GifBlock.h"

class CGifComment : public CGifExtension {
public:
  CGifComment();

  const uint8_t *ReadBody(const uint8_t *p, const uint8_t *end) override;
  bool WriteBody(ByteBuffer &out) const override;

  ByteBuffer text;  // the sub-blocks' payload, joined
};
