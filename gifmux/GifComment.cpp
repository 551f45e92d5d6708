/*
 * Keeps a comment's payload joined in text; unlike an application extension, no fixed-size block
 * comes before the sub-blocks.
 */
#include "gifmux/GifComment.h"

#include "gifmux/GifFormat.h"
#include "gifmux/SubBlocks.h"

CGifComment::CGifComment() { label = gif::kCommentLabel; }

const uint8_t *CGifComment::ReadBody(const uint8_t *p, const uint8_t *end) {
  return ReadSubBlocks(p, end, text);
}

bool CGifComment::WriteBody(ByteBuffer &out) const {
  return WriteSubBlocks(out, text.Data(), text.Size());
}
