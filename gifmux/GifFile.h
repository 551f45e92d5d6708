// One GIF file: the logical screen, the optional global colour table and its
// blocks in file order; parsed from memory and written back as GIF89a.
#pragma once
#include <memory>

#include "gifmux/GifBlock.h"
#include "gifmux/GifColorTable.h"
#include "support/ByteBuffer.h"
#include "support/PtrArray.h"

class CGifGraphicControl;
class CGifImageDescriptor;

class CGifFile {
public:
  CGifFile();
  virtual ~CGifFile();
  CGifFile(const CGifFile &) = delete;
  CGifFile &operator=(const CGifFile &) = delete;

  // Reads the file held in the length bytes at bytes, never past them. False
  // when it is not a GIF file (no header, or a global table cut short); then
  // the file has no blocks. A block cut short by the end of the bytes is
  // dropped and the blocks before it kept. Images may keep references into
  // bytes (see CGifImageDescriptor::Read): parse, write, then let go.
  bool Parse(const uint8_t *bytes, uint32_t length);
  // The pointer past the header and global table, or null when refused.
  const uint8_t *ParseHeader(const uint8_t *bytes, uint32_t length);
  // Reads blocks from p until a trailer, an unknown block or the end;
  // returns where the parse stopped.
  const uint8_t *ParseBlocks(const uint8_t *p, const uint8_t *end);
  // Deletes every block and the global table.
  void ClearBlocks();

  // The first block with that introducer and label, or null.
  CGifBlock *FindBlock(uint8_t introducer, uint8_t label) const;
  CGifImageDescriptor *FirstImage() const;
  // The index of the block, which the file now owns; -1 (the caller keeps
  // it) when the list could not grow.
  int32_t AddBlock(CGifBlock *block);

  bool WriteBlocks(ByteBuffer &out) const;
  bool WriteTrailer(ByteBuffer &out) const;

  // Appends the GIF89a header, logical screen, global table and, when asked
  // and the file has a global table, the looping block.
  bool WriteHeader(ByteBuffer &out, bool loop) const;
  // Replaces out with the header and every block but a looping block of
  // its own (the loop flag decides), the graphic control
  // extension in front of the first image carrying the delay (one is added
  // there when the file has none in front of it).
  bool WriteFirstFrame(ByteBuffer &out, bool loop, double delaySeconds);
  // Appends the first image's graphic control extension (a new one when
  // none precedes it) with the delay and the first image, carrying the
  // global table as its local one when it has none (the table moves into
  // the image). False when the file has no image.
  bool WriteNextFrame(ByteBuffer &out, double delaySeconds);

  uint16_t width;
  uint16_t height;
  uint8_t colorResolution;  // bits per primary colour, 1 to 8
  uint8_t backgroundIndex;
  double aspectRatio;
  std::unique_ptr<CGifColorTable> globalColorTable;
  PtrArray blocks;  // owned CGifBlock objects in file order

private:
  CGifGraphicControl *EnsureGraphicControl();
  uint8_t AspectByte() const;
};
