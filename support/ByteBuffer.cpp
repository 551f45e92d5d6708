#include "support/ByteBuffer.h"

#include <cstdlib>
#include <cstring>

namespace {

// n * 9 / 8 in 64 bits, so that sizes above 2^32 / 9 keep their slack
// instead of wrapping to a capacity smaller than n; capped at 32 bits.
uint32_t CapacityWithSlack(uint32_t n) {
  uint64_t grown = (static_cast<uint64_t>(n) * 9u) >> 3;
  return grown > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(grown);
}

} // namespace

ByteBuffer::ByteBuffer() : data_(nullptr), size_(0), capacity_(0) {}

ByteBuffer::~ByteBuffer() { std::free(data_); }

void ByteBuffer::Clear() {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

bool ByteBuffer::GrowTo(uint32_t capacity) {
  if (capacity <= capacity_)
    return true;
  void *grown = std::realloc(data_, capacity);
  if (!grown)
    return false;
  data_ = static_cast<uint8_t *>(grown);
  capacity_ = capacity;
  return true;
}

bool ByteBuffer::Resize(uint32_t n) {
  if (n > capacity_ && !GrowTo(CapacityWithSlack(n)))
    return false;
  size_ = n;
  return true;
}

bool ByteBuffer::Reserve(uint32_t n) { return GrowTo(n); }

uint32_t ByteBuffer::SetSize(uint32_t n) {
  if (n < size_)
    size_ = n;
  return size_;
}

uint32_t ByteBuffer::Append(const void *src, uint32_t len) {
  if (len == 0)
    return 0;
  uint32_t old = size_;
  if (len > UINT32_MAX - old || !Resize(old + len))
    return 0;
  std::memcpy(data_ + old, src, len);
  return len;
}

bool ByteBuffer::Insert(const void *src, uint32_t len, uint32_t offset) {
  uint32_t old = size_;
  if (offset > old || len > UINT32_MAX - old || !Resize(old + len))
    return false;
  if (len == 0)
    return true;
  // memmove handles the overlap of the old tail and its new place.
  std::memmove(data_ + offset + len, data_ + offset, old - offset);
  std::memcpy(data_ + offset, src, len);
  return true;
}
