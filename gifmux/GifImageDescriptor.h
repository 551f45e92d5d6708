// An image: its descriptor, optional local colour table and LZW-coded data,
// kept coded (nothing is decoded or re-encoded).
#pragma once
#include <memory>

#include "gifmux/GifBlock.h"
#include "gifmux/GifColorTable.h"
#include "gifmux/SubBlocks.h"

class CGifImageDescriptor : public CGifBlock {
public:
  CGifImageDescriptor();

  // When the image data arrive in the form WriteSubBlocks gives (the usual
  // case), the image keeps a reference to them in the read bytes instead of
  // a copy, and writes them out in one piece: the bytes must outlive the
  // image, as they do for the parse-and-write of one frame.
  const uint8_t *Read(const uint8_t *p, const uint8_t *end) override;
  bool Write(ByteBuffer &out) const override;

  // Gives a table-less image the table (when there is one) as its local
  // table; the caller's pointer is then null. Moved, not copied: the table
  // is 768 bytes, and its owner, a parsed frame, has no other use for it.
  void TakeLocalColorTable(std::unique_ptr<CGifColorTable> &table);

  // The LZW-coded bytes (the sub-blocks' payload, joined).
  bool SetData(const uint8_t *payload, uint32_t size);
  bool CopyData(ByteBuffer &payload) const;
  uint32_t DataSize() const;

  uint16_t left;
  uint16_t top;
  uint16_t width;
  uint16_t height;
  uint8_t interlaced;   // 0 or 1
  uint8_t lzwCodeSize;  // the LZW minimum code size
  std::unique_ptr<CGifColorTable> localColorTable;

private:
  bool HasBorrowedData() const { return borrowed_.begin != nullptr; }

  ByteBuffer data_;          // joined payload, unless borrowed_ is set
  SubBlockChain borrowed_;   // a canonical chain in the read bytes
};
