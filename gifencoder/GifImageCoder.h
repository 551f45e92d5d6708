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
  // Parts an image is coded in at the most.
  static constexpr int kMostParts = CBandWorkers::kMostThreads * 2;

  CGifImageCoder() = default;
  CGifImageCoder(const CGifImageCoder &) = delete;
  CGifImageCoder &operator=(const CGifImageCoder &) = delete;

  // The frame's GIF file into sink.
  GifFrameStatus Write(const CMappedGifFrame &frame, CBandWorkers &workers, CByteSink &sink);

 private:
  // A coder for each part, not each thread: its tables (some 4 MiB, filled
  // as its strings reach them) are then as many as the image's parts,
  // whichever threads take them, and memory does not grow with the clip.
  CLzwEncoder lzw[kMostParts];
  CLzwEncoder::Part parts[kMostParts];
  ByteBuffer payload;
  ByteBuffer file;
};
