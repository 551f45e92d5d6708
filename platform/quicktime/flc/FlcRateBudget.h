// A data rate for an FLC file: every run of frames that plays for a
// second (the window: 1000 / speed frames, rounded) takes at most the
// rate's bytes for that time. Frames are counted as whole frame chunks;
// the first frame (the whole picture and the palette) and the ring frame
// (which a looping player shows in the first frame's place) stand apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFlcRateBudget {
 public:
  // bytesPerSecond > 0; speedMs: the file's milliseconds per frame.
  CFlcRateBudget(uint32_t bytesPerSecond, uint32_t speedMs);

  // The most the next frame may take: what the window leaves after the
  // frames before it, and never more than kBurst frames' shares, so that a
  // burst of change spreads over several frames instead of one frame
  // taking a second's bytes and holding the picture for the rest.
  uint64_t NextFrameLimit() const;

  void Record(uint64_t frameBytes);

  int WindowFrames() const { return window; }
  uint64_t WindowBytes() const { return windowBytes; }

  static constexpr int kBurst = 2;

 private:
  int window;
  uint64_t windowBytes;
  uint64_t share;
  std::vector<uint64_t> recent;  // the last window - 1 frames, as a ring
  size_t next = 0;
  uint64_t recentBytes = 0;
};
