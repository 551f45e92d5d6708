/*
 * Reads and writes a fixed grid body, a size byte and then the fields, and leaves the sub-block
 * chain of characters after it to CGifComment. ReadBody and WriteBody must keep the same offsets.
 */
#include "gifmux/GifPlainText.h"

#include "gifmux/GifFormat.h"

CGifPlainText::CGifPlainText()
    : gridLeft(0), gridTop(0), gridWidth(0), gridHeight(0), cellWidth(0), cellHeight(0),
      foregroundIndex(0), backgroundIndex(0) {
  // An inherited member, so it is set here rather than in the initialiser list.
  label = gif::kPlainTextLabel;
}

const uint8_t *CGifPlainText::ReadBody(const uint8_t *p, const uint8_t *end) {
  // The extra 1 is the size byte at p[0], which is why the fields start at p + 1.
  if (!gif::Fits(p, end, 1 + gif::kPlainTextBodySize))
    return nullptr;
  gridLeft = gif::ReadLe16(p + 1);
  gridTop = gif::ReadLe16(p + 3);
  gridWidth = gif::ReadLe16(p + 5);
  gridHeight = gif::ReadLe16(p + 7);
  cellWidth = p[9];
  cellHeight = p[10];
  foregroundIndex = p[11];
  backgroundIndex = p[12];
  return CGifComment::ReadBody(p + 1 + gif::kPlainTextBodySize, end);
}

bool CGifPlainText::WriteBody(ByteBuffer &out) const {
  uint8_t body[1 + gif::kPlainTextBodySize];
  body[0] = gif::kPlainTextBodySize;
  gif::PutLe16(body + 1, gridLeft);
  gif::PutLe16(body + 3, gridTop);
  gif::PutLe16(body + 5, gridWidth);
  gif::PutLe16(body + 7, gridHeight);
  body[9] = cellWidth;
  body[10] = cellHeight;
  body[11] = foregroundIndex;
  body[12] = backgroundIndex;
  return out.Append(body, sizeof body) != 0 && CGifComment::WriteBody(out);
}
