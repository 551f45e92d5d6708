/*
 * Walks, joins and writes sub-block chains. ScanSubBlocks does all the bounds checking and
 * measures the chain without copying; JoinSubBlocks then relies on those measurements, and
 * ReadSubBlocks runs the two in that order. WriteSubBlocks goes the other way, sized by
 * SubBlocksEncodedSize.
 */
#include "gifmux/SubBlocks.h"

#include <cstring>

#include "gifmux/GifFormat.h"

const uint8_t *ScanSubBlocks(const uint8_t *p, const uint8_t *end, SubBlockChain &chain) {
  chain.begin = p;
  chain.payloadSize = 0;
  chain.canonical = true;
  // Full sub-blocks come first in the usual chain. Stepping over them by a
  // constant stride, rather than by the size byte just read, lets the
  // processor look ahead instead of waiting for each size byte in turn.
  const uint32_t stride = gif::kMaxSubBlock + 1;
  while (gif::Fits(p, end, 4 * stride) && p[0] == gif::kMaxSubBlock && p[stride] == gif::kMaxSubBlock &&
         p[2 * stride] == gif::kMaxSubBlock && p[3 * stride] == gif::kMaxSubBlock) {
    p += 4 * stride;
    chain.payloadSize += 4 * gif::kMaxSubBlock;
  }
  // Takes the full blocks left over when fewer than four follow in a row.
  while (gif::Fits(p, end, stride) && *p == gif::kMaxSubBlock) {
    p += stride;
    chain.payloadSize += gif::kMaxSubBlock;
  }
  bool previousWasShort = false;
  for (;;) {
    if (!gif::Fits(p, end, 1))
      return nullptr;
    uint8_t size = *p++;
    if (size == 0)
      break;
    if (!gif::Fits(p, end, size))
      return nullptr;
    // A short block is allowed only at the end: sizes 255, 10, 0 stay canonical, while 10, 255, 0
    // do not.
    if (previousWasShort)
      chain.canonical = false;
    previousWasShort = size != gif::kMaxSubBlock;
    chain.payloadSize += size;
    p += size;
  }
  chain.encodedSize = static_cast<uint32_t>(p - chain.begin);
  return p;
}

// Has no end pointer, so the chain must come from a scan that succeeded.
bool JoinSubBlocks(const SubBlockChain &chain, ByteBuffer &payload) {
  payload.SetSize(0);
  // Room for the whole payload is reserved first, so the appends below go unchecked.
  if (!payload.Reserve(chain.payloadSize))
    return false;
  const uint8_t *p = chain.begin;
  for (uint8_t size = *p++; size != 0; size = *p++) {
    payload.Append(p, size);
    p += size;
  }
  return true;
}

const uint8_t *ReadSubBlocks(const uint8_t *p, const uint8_t *end, ByteBuffer &payload) {
  SubBlockChain chain;
  const uint8_t *next = ScanSubBlocks(p, end, chain);
  if (!next || !JoinSubBlocks(chain, payload))
    return nullptr;
  return next;
}

uint32_t SubBlocksEncodedSize(uint32_t payloadSize) {
  // A payload of 600 gives 2 full blocks and one of 90, so 604 bytes; 510 gives 2 blocks and 513
  // bytes; 0 gives the terminator alone.
  uint32_t blocks = payloadSize / gif::kMaxSubBlock + (payloadSize % gif::kMaxSubBlock ? 1 : 0);
  return payloadSize + blocks + 1;
}

bool WriteSubBlocks(ByteBuffer &out, const uint8_t *payload, uint32_t size) {
  uint32_t start = out.Size();
  uint32_t encoded = SubBlocksEncodedSize(size);
  // The first test catches a wrapped encoded size, the second a wrapped total.
  if (encoded < size || encoded > UINT32_MAX - start || !out.Resize(start + encoded))
    return false;
  uint8_t *dst = out.At(start);
  while (size > 0) {
    uint32_t chunk = size < gif::kMaxSubBlock ? size : gif::kMaxSubBlock;
    *dst++ = static_cast<uint8_t>(chunk);
    std::memcpy(dst, payload, chunk);
    dst += chunk;
    payload += chunk;
    size -= chunk;
  }
  *dst = 0;
  return true;
}
