// Data sub-block chains: size byte, that many bytes, ..., a 0 terminator.
#pragma once
#include <cstdint>

#include "support/ByteBuffer.h"

// What a chain holds, found without copying it.
struct SubBlockChain {
  const uint8_t *begin;  // the first size byte
  uint32_t encodedSize;  // size bytes, payload and terminator
  uint32_t payloadSize;
  // Every sub-block but the last is full (255 bytes): exactly the form
  // WriteSubBlocks gives, so the chain can be copied as it stands.
  bool canonical;
};

// Walks the chain at p (its first size byte). Null when it runs past end.
const uint8_t *ScanSubBlocks(const uint8_t *p, const uint8_t *end, SubBlockChain &chain);

// Replaces payload with the joined bytes of the chain at p; returns the
// pointer past its terminator, or null when the chain runs past end or the
// buffer could not grow.
const uint8_t *ReadSubBlocks(const uint8_t *p, const uint8_t *end, ByteBuffer &payload);
bool JoinSubBlocks(const SubBlockChain &chain, ByteBuffer &payload);

// Appends the payload as full 255-byte sub-blocks, then one with the rest
// (when any), then the terminator. False when out could not grow.
bool WriteSubBlocks(ByteBuffer &out, const uint8_t *payload, uint32_t size);

// The bytes WriteSubBlocks appends for a payload of that size.
uint32_t SubBlocksEncodedSize(uint32_t payloadSize);
