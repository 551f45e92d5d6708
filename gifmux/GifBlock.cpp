/*
 * Handles the introducer and label that start an extension and leaves everything after them to the
 * subclass's ReadBody and WriteBody.
 */
#include "gifmux/GifBlock.h"

#include "gifmux/GifFormat.h"

CGifExtension::CGifExtension() { introducer = gif::kExtensionIntroducer; }

const uint8_t *CGifExtension::Read(const uint8_t *p, const uint8_t *end) {
  if (!gif::Fits(p, end, 2))
    return nullptr;
  return ReadBody(p + 2, end);
}

bool CGifExtension::Write(ByteBuffer &out) const {
  const uint8_t start[2] = {introducer, label};
  return out.Append(start, 2) != 0 && WriteBody(out);
}
