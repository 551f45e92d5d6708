// Reads raw frames of a fixed size, one after another, from a file or
// standard input, and says why it stopped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class CRawFrameReader {
 public:
  explicit CRawFrameReader(size_t frameBytes);
  ~CRawFrameReader();
  CRawFrameReader(const CRawFrameReader &) = delete;
  CRawFrameReader &operator=(const CRawFrameReader &) = delete;

  // path "-": standard input. False, with Error() saying why, when the
  // file cannot be opened.
  bool Open(const std::string &path);
  // Fills frame (frameBytes) with the next frame. False at the end of the
  // input, on a read error (Error() says which) and at a frame cut short
  // (CutShort() says where).
  bool Next(uint8_t *frame);

  int64_t Frames() const { return frames; }
  // The frames the input holds when it is a regular file; else 0.
  int64_t TotalFrames() const;
  // Empty unless reading failed.
  const std::string &Error() const { return error; }
  // Empty unless the input ended inside a frame, which is left out.
  const std::string &CutShort() const { return cutShort; }

 private:
  size_t frameBytes;
  std::FILE *file = nullptr;
  bool ownsFile = false;
  int64_t frames = 0;
  std::string error;
  std::string cutShort;
};
