// A byte sink over a block of memory of a fixed size that someone else owns
// (an output sample's buffer): the bytes are written in place, and the sink
// fails, and stays failed, when they would pass the block's end.
#pragma once

#include <cstring>

#include "support/ByteSink.h"

class CBlockByteSink : public CByteSink {
 public:
  CBlockByteSink(uint8_t *block, size_t capacity) : block_(block), capacity_(capacity) {}

  bool Write(const uint8_t *data, size_t size) override {
    if (failed_ || size > capacity_ - size_) return Fail();
    if (size) std::memcpy(block_ + size_, data, size);
    size_ += size;
    return true;
  }
  bool WriteAt(uint64_t offset, const uint8_t *data, size_t size) override {
    if (failed_ || offset > size_ || size > size_ - offset) return Fail();
    if (size) std::memcpy(block_ + offset, data, size);
    return true;
  }

  size_t Size() const { return size_; }
  bool Failed() const { return failed_; }

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }

  uint8_t *const block_;
  const size_t capacity_;
  size_t size_ = 0;
  bool failed_ = false;
};
