// Where an encoder's bytes go: a narrow interface so that the encoders
// (FLC, GIF frames) can write to a file, to memory in tests, or to nothing
// in benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

class CByteSink {
 public:
  virtual ~CByteSink() = default;
  // Appends at the end. False once the sink has failed; it stays failed.
  virtual bool Write(const uint8_t *data, size_t size) = 0;
  // Overwrites bytes already written (header and palette updates).
  virtual bool WriteAt(uint64_t offset, const uint8_t *data, size_t size) = 0;
};
