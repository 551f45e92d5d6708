/*
 * Converts a graphic control extension between its six body bytes and fields, with the delay held
 * in seconds and stored in hundredths.
 */
#include "gifmux/GifGraphicControl.h"

#include "gifmux/GifFormat.h"

CGifGraphicControl::CGifGraphicControl()
    : delay(0.0), disposal(0), userInput(0), transparent(0), transparentIndex(0) {
  label = gif::kGraphicControlLabel;
}

const uint8_t *CGifGraphicControl::ReadBody(const uint8_t *p, const uint8_t *end) {
  // Block size, packed byte, delay, transparent index, terminator.
  if (!gif::Fits(p, end, 6))
    return nullptr;
  uint8_t packed = p[1];
  // Kept in its place in the packed byte, not shifted down: disposal method 2 is held as 0x08.
  disposal = packed & 0x1C;
  userInput = (packed >> 1) & 1;
  transparent = packed & 1;
  delay = gif::ReadLe16(p + 2) * 0.01;
  transparentIndex = p[4];
  return p + 6;
}

uint16_t CGifGraphicControl::DelayHundredths() const {
  // Adding 0.5 before the cast rounds to nearest, so a read delay of 29 survives even if the
  // product comes out just under 29.
  double hundredths = delay * 100.0 + 0.5;
  if (!(hundredths >= 0.0))  // negative, or not a number
    return 0;
  if (hundredths >= 65535.0)
    return 65535;
  return static_cast<uint16_t>(hundredths);
}

bool CGifGraphicControl::WriteBody(ByteBuffer &out) const {
  uint8_t body[6];
  body[0] = gif::kGraphicControlBodySize;
  body[1] = static_cast<uint8_t>((disposal & 0x1C) | (userInput ? 2 : 0) | (transparent ? 1 : 0));
  gif::PutLe16(body + 2, DelayHundredths());
  // An index without the transparent flag is not preserved; it goes out as 0.
  body[4] = transparent ? transparentIndex : 0;
  body[5] = 0;
  return out.Append(body, sizeof body) != 0;
}
