// The blocks of a GIF file, found by (introducer, label), and the extension
// blocks among them (introducer 0x21).
#pragma once
#include <cstdint>

#include "support/ByteBuffer.h"

class CGifBlock {
public:
  CGifBlock() : introducer(0), label(0) {}
  virtual ~CGifBlock() {}

  // p points at the introducer; the block takes its fields from the bytes
  // and returns the pointer just past itself, or null when it runs past end.
  virtual const uint8_t *Read(const uint8_t *p, const uint8_t *end) = 0;
  // Appends the block's encoding, introducer included. False when out could
  // not grow.
  virtual bool Write(ByteBuffer &out) const = 0;

  uint8_t introducer;
  uint8_t label;
};

class CGifExtension : public CGifBlock {
public:
  CGifExtension();

  const uint8_t *Read(const uint8_t *p, const uint8_t *end) override;
  bool Write(ByteBuffer &out) const override;

  // p points past the label. Block-size bytes are skipped, never trusted:
  // each block assumes its fixed size.
  virtual const uint8_t *ReadBody(const uint8_t *p, const uint8_t *end) = 0;
  // Appends everything that follows the label.
  virtual bool WriteBody(ByteBuffer &out) const = 0;
};
