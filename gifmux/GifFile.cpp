#include "gifmux/GifFile.h"

#include <cstring>
#include <new>

#include "gifmux/GifApplication.h"
#include "gifmux/GifComment.h"
#include "gifmux/GifFormat.h"
#include "gifmux/GifGraphicControl.h"
#include "gifmux/GifImageDescriptor.h"
#include "gifmux/GifNetscapeLoop.h"
#include "gifmux/GifPlainText.h"

namespace {

// Needs p < end, as the first byte is read unchecked. Null ends the parse in ParseBlocks, whether
// for the trailer, an unknown label or a failed allocation.
CGifBlock *NewBlockFor(const uint8_t *p, const uint8_t *end) {
  if (*p == gif::kImageIntroducer)
    return new (std::nothrow) CGifImageDescriptor;
  if (*p != gif::kExtensionIntroducer || !gif::Fits(p, end, 2))
    return nullptr;
  switch (p[1]) {
  case gif::kPlainTextLabel:
    return new (std::nothrow) CGifPlainText;
  case gif::kGraphicControlLabel:
    return new (std::nothrow) CGifGraphicControl;
  case gif::kCommentLabel:
    return new (std::nothrow) CGifComment;
  case gif::kApplicationLabel:
    return new (std::nothrow) CGifApplication;
  default:
    return nullptr;
  }
}

bool IsLoopingBlock(const CGifBlock &block) {
  return block.introducer == gif::kExtensionIntroducer && block.label == gif::kApplicationLabel &&
         static_cast<const CGifApplication &>(block).IsLoopingBlock();
}

} // namespace

CGifFile::CGifFile() : width(0), height(0), colorResolution(0), backgroundIndex(0), aspectRatio(1.0) {}

CGifFile::~CGifFile() { ClearBlocks(); }

bool CGifFile::Parse(const uint8_t *bytes, uint32_t length) {
  ClearBlocks();
  const uint8_t *p = ParseHeader(bytes, length);
  if (!p)
    return false;
  // The result is ignored: a file with a good header but no readable block still parses, and the
  // lack of an image shows up later as a null FirstImage.
  ParseBlocks(p, bytes + length);
  return true;
}

const uint8_t *CGifFile::ParseHeader(const uint8_t *bytes, uint32_t length) {
  if (!bytes || length < gif::kHeaderSize || std::memcmp(bytes, "GIF", 3) != 0)
    return nullptr;
  width = gif::ReadLe16(bytes + 6);
  height = gif::ReadLe16(bytes + 8);
  uint8_t packed = bytes[10];
  // The field holds bits minus one: 7 in the file becomes 8 here, and WriteHeader subtracts the
  // one again.
  colorResolution = static_cast<uint8_t>(((packed >> 4) & 7) + 1);
  backgroundIndex = bytes[11];
  uint8_t aspect = bytes[12];
  // Byte 49 gives (49 + 15) / 64 = 1.0; byte 0 means no ratio was given and is read as 1.0 too.
  aspectRatio = aspect ? (aspect + 15) / 64.0 : 1.0;
  const uint8_t *p = bytes + gif::kHeaderSize;
  globalColorTable.reset();
  if (packed & 0x80) {
    globalColorTable.reset(CGifColorTable::Read(p, bytes + length, packed & 7, (packed >> 3) & 1, &p));
    if (!globalColorTable)
      return nullptr;
  }
  return p;
}

const uint8_t *CGifFile::ParseBlocks(const uint8_t *p, const uint8_t *end) {
  while (p < end) {
    CGifBlock *block = NewBlockFor(p, end);
    if (!block)
      break;
    // The list takes the block before it is read, so a failed read must both remove the last entry
    // and delete the object; otherwise ClearBlocks would delete it a second time.
    if (AddBlock(block) < 0) {
      delete block;
      break;
    }
    const uint8_t *next = block->Read(p, end);
    if (!next) {
      // Cut short by the end of the frame: drop the partial block.
      blocks.RemoveAt(blocks.Count() - 1);
      delete block;
      break;
    }
    p = next;
  }
  return p;
}

void CGifFile::ClearBlocks() {
  for (int32_t i = 0; i < blocks.Count(); ++i)
    delete static_cast<CGifBlock *>(blocks.At(i));
  blocks.Clear();
  globalColorTable.reset();
}

CGifBlock *CGifFile::FindBlock(uint8_t introducer, uint8_t label) const {
  for (int32_t i = 0; i < blocks.Count(); ++i) {
    CGifBlock *block = static_cast<CGifBlock *>(blocks.At(i));
    if (block && block->introducer == introducer && block->label == label)
      return block;
  }
  return nullptr;
}

CGifImageDescriptor *CGifFile::FirstImage() const {
  // An image has no label byte, so it is found under label 0.
  return static_cast<CGifImageDescriptor *>(FindBlock(gif::kImageIntroducer, 0));
}

int32_t CGifFile::AddBlock(CGifBlock *block) { return blocks.Add(block); }

bool CGifFile::WriteBlocks(ByteBuffer &out) const {
  for (int32_t i = 0; i < blocks.Count(); ++i) {
    const CGifBlock *block = static_cast<const CGifBlock *>(blocks.At(i));
    if (block && !block->Write(out))
      return false;
  }
  return true;
}

bool CGifFile::WriteTrailer(ByteBuffer &out) const { return out.Append(&gif::kTrailer, 1) != 0; }

uint8_t CGifFile::AspectByte() const {
  // The inverse of the reading rule, so that a read aspect byte comes back
  // unchanged (and 0, ratio 1.0, as 49, also 1.0).
  double b = aspectRatio * 64.0 - 15.0 + 0.5;
  // Negated so that a ratio that is not a number also ends here, since converting it to an integer
  // is undefined. For 1.0, b is 49.5 and the cast gives 49.
  if (!(b >= 0.0))
    return 0;
  return b >= 255.0 ? 255 : static_cast<uint8_t>(b);
}

bool CGifFile::WriteHeader(ByteBuffer &out, bool loop) const {
  uint8_t header[gif::kHeaderSize] = {'G', 'I', 'F', '8', '9', 'a'};
  gif::PutLe16(header + 6, width);
  gif::PutLe16(header + 8, height);
  uint8_t packed = static_cast<uint8_t>(((colorResolution - 1) & 7) << 4);
  if (globalColorTable)
    packed |= 0x80 | (globalColorTable->sorted ? 0x08 : 0) | globalColorTable->SizeExponent();
  header[10] = packed;
  header[11] = backgroundIndex;
  header[12] = AspectByte();
  if (!out.Append(header, sizeof header))
    return false;
  if (!globalColorTable)
    return true;  // the looping block needs a global table
  if (!globalColorTable->WriteEntries(out))
    return false;
  if (!loop)
    return true;
  CGifNetscapeLoop looping;
  // A looping block without its 3 payload bytes fails the header instead of going out malformed.
  return looping.data.Size() == 3 && looping.Write(out);
}

// A graphic control extension applies to the image that follows it: the
// first image's is the nearest one in front of it. Without one there, one is
// added right in front of the image, so that the frame's delay is where
// decoders look for it; one that follows the image applies to a later image
// and keeps its own values.
CGifGraphicControl *CGifFile::EnsureGraphicControl() {
  const int32_t image = blocks.IndexOf(FirstImage());
  if (image < 0)
    return nullptr;
  // Walks backwards so that the nearest extension wins when several precede the image.
  for (int32_t i = image - 1; i >= 0; --i) {
    CGifBlock *block = static_cast<CGifBlock *>(blocks.At(i));
    if (block && block->introducer == gif::kExtensionIntroducer && block->label == gif::kGraphicControlLabel)
      return static_cast<CGifGraphicControl *>(block);
  }
  CGifGraphicControl *added = new (std::nothrow) CGifGraphicControl;
  // Inserting at the image's index moves the image one place on, leaving the new block directly
  // before it. The list owns the block only once this succeeds.
  if (added && blocks.InsertAt(added, image) < 0) {
    delete added;
    return nullptr;
  }
  return added;
}

bool CGifFile::WriteFirstFrame(ByteBuffer &out, bool loop, double delaySeconds) {
  out.SetSize(0);
  CGifGraphicControl *control = EnsureGraphicControl();
  if (!control)
    return false;
  control->delay = delaySeconds;
  if (!WriteHeader(out, loop))
    return false;
  // The loop setting alone decides whether the animation repeats: a
  // frame's own looping block (ffmpeg writes one into every frame) would
  // make it loop anyway, or loop twice over.
  for (int32_t i = 0; i < blocks.Count(); ++i) {
    const CGifBlock *block = static_cast<const CGifBlock *>(blocks.At(i));
    if (!block || IsLoopingBlock(*block))
      continue;
    if (!block->Write(out))
      return false;
  }
  return true;
}

// Does not clear out, unlike WriteFirstFrame: CAnimatedGifWriter::WriteFrame empties it
// beforehand.
bool CGifFile::WriteNextFrame(ByteBuffer &out, double delaySeconds) {
  CGifImageDescriptor *image = FirstImage();
  if (!image)
    return false;
  CGifGraphicControl *control = EnsureGraphicControl();
  if (!control)
    return false;
  // This file's header is not written for a later frame, so its global colours would be lost
  // unless the image carries them. It must happen before image->Write.
  image->TakeLocalColorTable(globalColorTable);
  control->delay = delaySeconds;
  return control->Write(out) && image->Write(out);
}
