// A byte sink that keeps everything in memory.
#pragma once

#include <cstring>
#include <vector>

#include "support/ByteSink.h"

// Write only ever appends, whereas WriteAt overwrites bytes already held and never grows the
// vector.
class CMemoryByteSink : public CByteSink {
 public:
  bool Write(const uint8_t *data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  bool WriteAt(uint64_t offset, const uint8_t *data, size_t size) override {
    // Subtracting after the first test keeps offset + size from wrapping: with 10 bytes held,
    // offset 8 accepts at most 2.
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    std::memcpy(bytes.data() + offset, data, size);
    return true;
  }
  std::vector<uint8_t> bytes;
};
