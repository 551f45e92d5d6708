// Joins single-image GIF files, one per frame, into one animated GIF89a
// stream: each call yields exactly the bytes of that frame's place in it.
#pragma once
#include <cstdint>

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

  // Parses the length bytes at data as one GIF file and writes its frame.
  // False, with out left empty, when the frame is skipped: it is not a GIF
  // file, or has no image (a stream waits for a first frame that has one),
  // or memory ran out. True when out holds the frame's bytes.
  bool AddFrame(const uint8_t *data, uint32_t length, ByteBuffer &out, double delaySeconds);
  // The first frame of a stream: header, looping block and all its blocks;
  // a later one: graphic control extension and its first image. out is
  // replaced by those bytes; false (out empty) as for AddFrame.
  bool WriteFrame(CGifFile *file, ByteBuffer &out, double delaySeconds);
  // Appends the trailer; the next frame starts a new stream.
  void Finish(ByteBuffer &out);

private:
  uint8_t loop_;
  uint8_t firstFrameWritten_;
};
