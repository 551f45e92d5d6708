// Codes a mapped frame into one complete GIF file: its indices LZW-coded in
// parts side by side on a set of band workers, each part behind a clear
// code of its own, the parts fixed by the image alone. Its scratch is its
// own, so that one coder can work on a frame while the encoder maps the
// next (with band workers of its own).
#pragma once

#include "gifencoder/BandWorkers.h"
#include "gifencoder/GifFrameStatus.h"
#include "gifencoder/LzwEncoder.h"
#include "gifencoder/MappedGifFrame.h"
#include "support/ByteBuffer.h"
#include "support/ByteSink.h"

class CGifImageCoder {
 public:
  CGifImageCoder() = default;
  CGifImageCoder(const CGifImageCoder &) = delete;
  CGifImageCoder &operator=(const CGifImageCoder &) = delete;

  // The frame's GIF file into sink.
  GifFrameStatus Write(const CMappedGifFrame &frame, CBandWorkers &workers, CByteSink &sink);

 private:
  CLzwEncoder lzw[CBandWorkers::kMostThreads];
  CLzwEncoder::Part parts[CBandWorkers::kMostThreads * 2];
  ByteBuffer payload;
  ByteBuffer file;
};
