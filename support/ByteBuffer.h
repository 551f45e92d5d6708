// A growable heap block of bytes: data, size in use, capacity allocated.
#pragma once
#include <cstdint>

class ByteBuffer {
public:
  ByteBuffer();
  virtual ~ByteBuffer();
  ByteBuffer(const ByteBuffer &) = delete;
  ByteBuffer &operator=(const ByteBuffer &) = delete;

  // Frees the storage; size and capacity become 0.
  virtual void Clear();

  // Null until the first growth and again after Clear.
  uint8_t *Data() { return data_; }
  const uint8_t *Data() const { return data_; }
  uint32_t Size() const { return size_; }
  uint32_t Capacity() const { return capacity_; }
  // No range check: callers stay within Size().
  uint8_t *At(uint32_t offset) { return data_ + offset; }

  // Sets the size, growing the storage to n * 9 / 8 when n exceeds the
  // capacity. False, with the buffer untouched, when the storage cannot grow.
  bool Resize(uint32_t n);
  // Grows the capacity to exactly n without slack and without changing the
  // size, so that a writer that knows its total size allocates once.
  bool Reserve(uint32_t n);
  // Shrinks the size without touching the storage; a larger n is ignored
  // (the bytes past the size have no defined value). Returns the size.
  uint32_t SetSize(uint32_t n);
  // Copies len bytes to the end; returns len, or 0 when the buffer could
  // not grow (then it is untouched). src must not point into this buffer.
  uint32_t Append(const void *src, uint32_t len);
  // Copies len bytes to offset, moving the old tail up. False, buffer
  // untouched, when offset exceeds the size or the buffer could not grow.
  bool Insert(const void *src, uint32_t len, uint32_t offset);

private:
  bool GrowTo(uint32_t capacity);

  uint8_t *data_;
  uint32_t size_;
  uint32_t capacity_;
};
