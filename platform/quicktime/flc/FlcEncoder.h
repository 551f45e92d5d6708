// Encodes a sequence of 8-bit pictures with one palette into an FLC file:
// the first frame with the palette and a BYTE_RUN picture, each later frame
// as a delta against the one before or as BYTE_RUN, whichever is smaller
// (empty when nothing changed), then the ring frame back to the first
// picture and the final header. Memory is a few pictures' worth, whatever
// the number of frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/ByteSink.h"
#include "platform/quicktime/flc/FlcStatus.h"
#include "palette/RgbPalette.h"

class CFlcEncoder {
 public:
  explicit CFlcEncoder(CByteSink &sink);

  // Writes the provisional header (frame count 0, flags 0: unfinished).
  // dosTime: MS-DOS date in the high and time in the low 16 bits.
  FlcStatus Start(int width, int height, uint32_t dosTime = 0);

  // A new frame showing `picture` (width x height indices into `palette`).
  // The first picture's palette goes into the file as a placeholder:
  // Finish rewrites it with the final one, which every frame is shown with.
  FlcStatus AddPicture(const uint8_t *picture, const RgbPalette &palette);

  // AddPicture for a frame after the first, written only when its frame
  // chunk takes at most `maxFrameBytes`; *added says whether it was. A
  // frame left out changes nothing.
  FlcStatus AddPictureWithin(const uint8_t *picture, uint64_t maxFrameBytes, bool *added);
  // Whether AddPictureWithin would add it; nothing is written or changed.
  FlcStatus FitsWithin(const uint8_t *picture, uint64_t maxFrameBytes, bool *fits);

  // A new frame that shows the previous picture for one more period.
  FlcStatus AddHold();

  // Writes the ring frame, the final palette and the finished header with
  // `speedMs` milliseconds per frame.
  FlcStatus Finish(const RgbPalette &palette, uint32_t speedMs);

  // Whether `holds` empty frames and then a picture of any content would
  // stay within the format's limits (so that adding them cannot end full).
  bool FitsAnyPicture(uint32_t holds) const;

  uint32_t FrameCount() const { return frames; }
  // What the last frame shows (width x height indices); null before the
  // first picture.
  const uint8_t *Shown() const { return frames ? previous.get() : nullptr; }
  // The size of the last frame chunk written.
  uint64_t LastFrameSize() const { return lastFrameSize; }
  uint64_t Size() const { return position; }

 private:
  // With `onlyMeasure`, *added says whether the frame would fit, and
  // nothing is written.
  FlcStatus WriteFrame(const uint8_t *picture, const RgbPalette *palette, bool ring,
                       uint64_t maxFrameBytes = ~uint64_t(0), bool *added = nullptr, bool onlyMeasure = false);
  FlcStatus WriteFrameHeader(uint64_t frameSize, int chunkCount);
  FlcStatus WriteChunk(uint16_t type, const uint8_t *body, size_t size);
  FlcStatus Write(const uint8_t *data, size_t size);
  FlcStatus Fail(FlcStatus status);
  FlcStatus Room(uint64_t bytes) const;
  FlcStatus WriteHeader(uint32_t speedMs, bool finished);

  CByteSink &sink;
  int width = 0;
  int height = 0;
  size_t pictureSize = 0;
  size_t bodyBound = 0;
  uint32_t dosTime = 0;
  std::unique_ptr<uint8_t[]> first;     // for the ring frame
  std::unique_ptr<uint8_t[]> previous;  // what the last frame shows
  std::unique_ptr<uint8_t[]> deltaBody;
  std::unique_ptr<uint8_t[]> runBody;
  uint32_t frames = 0;
  uint64_t position = 0;
  uint64_t lastFrameSize = 0;
  uint64_t secondFrameOffset = 0;
  FlcStatus failure = FlcStatus::ok;
  bool started = false;
  bool lastByteRun = false;  // the last frame with a picture used BYTE_RUN
  int loserSkips = 0;        // frames on which the other coder is not tried
  int loserBackoff = 0;      // the skips after its next loss
};
