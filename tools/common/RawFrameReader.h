// Reads raw frames of a fixed size, one after another, from a file or
// standard input, and says why it stopped.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CRawFrameReader {
 public:
  // Frames Take() hands out at once, at most: gifenc holds the frame
  // being mapped, the one before it (read where it lies) and the next.
  static constexpr int kHeldFrames = 3;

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
  // The next frame, valid until Release(frame); null where Next would be
  // false. A regular file's frames are mapped where they lie, not copied:
  // copying raw video out of the system's cache was most of the reading
  // thread's time, and the reading thread set the pace on screen
  // recordings. Other inputs are read into buffers of the reader's own.
  const uint8_t *Take();
  void Release(const uint8_t *frame);
  // Whether a frame taken and not yet released was read as the file held
  // it: no when the file shrank into the frame's mapping meanwhile (its
  // bytes there read as zeros rather than killing the process). Ask after
  // the frame was used, from the thread that used it or any other.
  bool Whole(const uint8_t *frame) const;

  int64_t Frames() const { return frames; }
  // The frames the input holds when it is a regular file; else 0.
  int64_t TotalFrames() const;
  // Empty unless reading failed.
  const std::string &Error() const { return error; }
  // Empty unless the input ended inside a frame, which is left out.
  const std::string &CutShort() const { return cutShort; }

 private:
  struct Held {
    // null: free. Set last, so that Whole (on another thread) sees the rest.
    std::atomic<const uint8_t *> frame{nullptr};
    void *mapping = nullptr;  // null: frame is buffer's
    size_t mappingBytes = 0;
    int watch = -1;        // the mapping's entry in the bus-error guard
    int64_t frameEnd = 0;  // where the mapped frame ends in the file
    std::vector<uint8_t> buffer;
  };
#ifndef _WIN32
  const uint8_t *Map(Held &held);
#endif
  void NoteCutShort(size_t read);

  size_t frameBytes;
  std::FILE *file = nullptr;
  bool ownsFile = false;
  bool mappable = false;  // a regular file whose frames Take maps
  int64_t frames = 0;
  Held held[kHeldFrames];
  std::string error;
  std::string cutShort;
};
