/*
 * Reads one image block, keeps its LZW data coded and writes it back. The data live in one of two
 * places: borrowed_, which points into the caller's bytes, or data_, an owned joined copy. Read
 * picks borrowed_ when the chain can be written back as it stands and data_ otherwise; SetData
 * switches to data_. Write, CopyData and DataSize ask HasBorrowedData first, so whatever changes
 * one store must clear the other.
 */
#include "gifmux/GifImageDescriptor.h"

#include <new>

#include "gifmux/GifFormat.h"

namespace {
const uint32_t kDescriptorSize = 10;
// The null begin is what HasBorrowedData tests.
const SubBlockChain kNoChain = {nullptr, 0, 0, true};
} // namespace

CGifImageDescriptor::CGifImageDescriptor()
    : left(0), top(0), width(0), height(0), interlaced(0), lzwCodeSize(0), borrowed_(kNoChain) {
  introducer = gif::kImageIntroducer;
}

// A null return leaves the fields parsed so far changed, but no image data.
const uint8_t *CGifImageDescriptor::Read(const uint8_t *p, const uint8_t *end) {
  localColorTable.reset();
  borrowed_ = kNoChain;
  data_.SetSize(0);
  if (!gif::Fits(p, end, kDescriptorSize))
    return nullptr;
  left = gif::ReadLe16(p + 1);
  top = gif::ReadLe16(p + 3);
  width = gif::ReadLe16(p + 5);
  height = gif::ReadLe16(p + 7);
  uint8_t packed = p[9];
  interlaced = (packed >> 6) & 1;
  p += kDescriptorSize;
  // Packed 0xE2, for example, means a local table (bit 7), interlaced (bit 6), sorted (bit 5) and
  // size exponent 2.
  if (packed & 0x80) {
    localColorTable.reset(CGifColorTable::Read(p, end, packed & 7, (packed >> 5) & 1, &p));
    if (!localColorTable)
      return nullptr;
  }
  if (!gif::Fits(p, end, 1))
    return nullptr;
  lzwCodeSize = *p++;
  SubBlockChain chain;
  const uint8_t *next = ScanSubBlocks(p, end, chain);
  if (!next)
    return nullptr;
  // An empty chain counts as canonical too, so it is borrowed with a payload size of 0.
  if (chain.canonical)
    borrowed_ = chain;
  else if (!JoinSubBlocks(chain, data_))
    return nullptr;
  return next;
}

bool CGifImageDescriptor::Write(ByteBuffer &out) const {
  uint8_t descriptor[kDescriptorSize];
  descriptor[0] = introducer;
  gif::PutLe16(descriptor + 1, left);
  gif::PutLe16(descriptor + 3, top);
  gif::PutLe16(descriptor + 5, width);
  gif::PutLe16(descriptor + 7, height);
  uint8_t packed = interlaced ? 0x40 : 0;
  if (localColorTable)
    packed |= 0x80 | (localColorTable->sorted ? 0x20 : 0) | localColorTable->SizeExponent();
  descriptor[9] = packed;
  if (!out.Append(descriptor, kDescriptorSize))
    return false;
  if (localColorTable && !localColorTable->WriteEntries(out))
    return false;
  if (!out.Append(&lzwCodeSize, 1))
    return false;
  // The borrowed chain already holds its size bytes and terminator; data_ has neither and must be
  // cut into sub-blocks again.
  if (HasBorrowedData())
    return out.Append(borrowed_.begin, borrowed_.encodedSize) != 0;
  return WriteSubBlocks(out, data_.Data(), data_.Size());
}

void CGifImageDescriptor::TakeLocalColorTable(std::unique_ptr<CGifColorTable> &table) {
  if (table && !localColorTable)
    localColorTable = std::move(table);
}

bool CGifImageDescriptor::SetData(const uint8_t *payload, uint32_t size) {
  borrowed_ = kNoChain;
  data_.SetSize(0);
  return size == 0 || data_.Append(payload, size) == size;
}

bool CGifImageDescriptor::CopyData(ByteBuffer &payload) const {
  if (HasBorrowedData())
    return JoinSubBlocks(borrowed_, payload);
  payload.SetSize(0);
  // Zero size is tested first because a result of 0 from Append is taken as failure.
  return data_.Size() == 0 || payload.Append(data_.Data(), data_.Size()) != 0;
}

uint32_t CGifImageDescriptor::DataSize() const {
  return HasBorrowedData() ? borrowed_.payloadSize : data_.Size();
}
