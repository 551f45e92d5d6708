// Joins single-image GIF files, one per frame, into one animated GIF89a
// stream: each call yields exactly the bytes of that frame's place in it.
#pragma once
#include <cstdint>

#include "gifmux/GifColorTable.h"
#include "support/ByteBuffer.h"

class CGifFile;

class CAnimatedGifWriter {
public:
  CAnimatedGifWriter();
  virtual ~CAnimatedGifWriter();

  // The low 8 bits of the flag; read when the next stream's first frame is
  // written.
  void SetLoop(int32_t flag);
  uint8_t GetLoop() const;
  bool FirstFrameWritten() const;
  // Nonzero: a later frame whose colour table equals the stream's global
  // one (the first frame's, entry for entry) is written without a table of
  // its own, so that it shows the same pixels in 768 bytes less. Off by
  // default; read at every frame.
  void SetShareColorTable(bool share);
  bool GetShareColorTable() const;

  // Parses the length bytes at data as one GIF file and writes its frame,
  // shown from start to stop (100 ns units; see DelayHundredths). False,
  // with out left empty, when the frame is skipped: it is not a GIF file,
  // or has no image (a stream waits for a first frame that has one), or
  // memory ran out. True when out holds the frame's bytes.
  bool AddFrame(const uint8_t *data, uint32_t length, ByteBuffer &out, int64_t start, int64_t stop);
  // The first frame of a stream: header, looping block and all its blocks;
  // a later one: graphic control extension and its first image. out is
  // replaced by those bytes; false (out empty) as for AddFrame.
  bool WriteFrame(CGifFile *file, ByteBuffer &out, int64_t start, int64_t stop);
  // The delay of a frame shown from start to stop in a stream that began at
  // origin: round(stop x 100) - round(start x 100) with the times in
  // seconds from origin, held to 0..65535. Rounding each end rather than
  // each duration keeps the stream on the video's clock: 30 frames a second
  // give 3, 4, 3, 3, 4, 3 ... hundredths, not 3 for ever (11% fast).
  static uint16_t DelayHundredths(int64_t origin, int64_t start, int64_t stop);
  // t - origin in hundredths of a second, rounded half up: where a frame
  // starting at t is shown in a stream that began at origin.
  static int64_t HundredthsSince(int64_t origin, int64_t t);
  // Appends the trailer; the next frame starts a new stream.
  void Finish(ByteBuffer &out);

private:
  // Removes a later frame's table when it repeats the stream's.
  void DropSharedColorTable(CGifFile *file) const;

  uint8_t loop_;
  uint8_t firstFrameWritten_;
  uint8_t shareColorTable_;
  // The stream's global table, when its first frame had one.
  uint8_t hasStreamTable_;
  CGifColorTable streamTable_;
  // The start of the stream's first frame: the zero of its clock.
  int64_t origin_;
};
