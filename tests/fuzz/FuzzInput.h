// Reads a fuzzer's input as a stream of small numbers; past the end every
// read gives 0, so that a short input is simply a script that stops early.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

class CFuzzInput {
 public:
  CFuzzInput(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}

  bool Empty() const { return p_ == end_; }
  size_t Left() const { return static_cast<size_t>(end_ - p_); }

  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  bool Bit() { return (Byte() & 1) != 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
  int64_t I64() {
    uint64_t low = U32();
    return static_cast<int64_t>(low | static_cast<uint64_t>(U32()) << 32);
  }
  // A value from 0 to n - 1 (n > 0).
  uint32_t Below(uint32_t n) { return (n <= 256 ? Byte() : U32()) % n; }
  // One of the table's entries.
  template <class T, size_t N>
  T Pick(const T (&table)[N]) {
    return table[Below(N)];
  }

  // Up to n bytes of the input as they stand; returns how many.
  size_t Take(size_t n, const uint8_t **begin) {
    const size_t taken = n < Left() ? n : Left();
    *begin = p_;
    p_ += taken;
    return taken;
  }

  // The bytes up to the next `separator` (or the end); the separator is
  // skipped.
  size_t TakeUntil(const char *separator, const uint8_t **begin) {
    const size_t length = std::strlen(separator);
    *begin = p_;
    const uint8_t *at = p_;
    while (static_cast<size_t>(end_ - at) >= length && std::memcmp(at, separator, length) != 0) ++at;
    if (static_cast<size_t>(end_ - at) < length) at = end_;
    const size_t taken = static_cast<size_t>(at - p_);
    p_ = at == end_ ? end_ : at + length;
    return taken;
  }

 private:
  const uint8_t *p_;
  const uint8_t *end_;
};
