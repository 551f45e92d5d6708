// A data rate for an FLC file: every run of frames that plays for a
// second (the window: 1000 / speed frames, rounded, however many frames the
// speed makes a second) takes at most the rate's bytes for that time.
// Frames are counted as whole frame chunks; the first frame (the whole
// picture and the palette) and the ring frame (which a looping player shows
// in the first frame's place) stand apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFlcRateBudget {
 public:
  // bytesPerSecond > 0; speedMs: the file's milliseconds per frame.
  CFlcRateBudget(uint32_t bytesPerSecond, uint32_t speedMs);

  // The most the next frame may take: its share of the rate and what the
  // frames before it left unused of theirs (held pictures leave almost all),
  // never more than the window leaves after the frames before it in it.
  // So a picture too large for one share is shown once enough is saved,
  // and the frames between hold.
  uint64_t NextFrameLimit() const;
  // Whether the savings are full (a window's worth): holding longer saves
  // no more.
  bool Saturated() const;

  void Record(uint64_t frameBytes);

  int WindowFrames() const { return window; }
  uint64_t WindowBytes() const { return windowBytes; }

 private:
  uint64_t Left() const { return windowBytes > recentBytes ? windowBytes - recentBytes : 0; }

  int window;
  uint64_t windowBytes;
  uint64_t share;
  uint64_t saved = 0;            // the unused shares, at most the window's bytes
  std::vector<uint64_t> recent;  // the last window - 1 frames, as a ring
  size_t next = 0;
  uint64_t recentBytes = 0;
};
