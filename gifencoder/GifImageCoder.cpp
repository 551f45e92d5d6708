#include "gifencoder/GifImageCoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "gifmux/GifFile.h"
#include "gifmux/GifGraphicControl.h"
#include "gifmux/GifImageDescriptor.h"

namespace {

constexpr uint8_t kDoNotDispose = 1 << 2;  // disposal method 1, in place

// A rectangle's indices are coded side by side in parts of at least this
// many, each behind a clear code of its own, which costs what the coder had
// learnt by then: 0.5% on test patterns at this size, 4% at half of it,
// 16% in bands of 32 rows.
constexpr size_t kCodedPartPixels = 131072;

// Parts of whole rows of the rectangle for the coder.
int CodedParts(int width, int height) {
  const size_t parts = size_t(width) * size_t(height) / kCodedPartPixels;
  return int(std::max<size_t>(1, std::min<size_t>({parts, size_t(height), size_t(CGifImageCoder::kMostParts)})));
}

// The smallest LZW minimum code size, and colour table, that hold colors
// indices.
int CodeSizeFor(int colors) {
  int bits = 2;
  while ((1 << bits) < colors) ++bits;
  return bits;
}

}  // namespace

GifFrameStatus CGifImageCoder::Write(const CMappedGifFrame &frame, CBandWorkers &workers, CByteSink &sink) {
  const int colors = frame.colors, transparentIndex = frame.transparentIndex;
  const int codeSize = CodeSizeFor(colors);
  const int n = CodedParts(frame.width, frame.height);
  std::atomic<bool> coded{true};
  workers.Run(n, [&](int band, int) {
    const int first = CBandWorkers::PartStart(frame.height, band, n), end = CBandWorkers::PartStart(frame.height, band + 1, n);
    if (!lzw[band].EncodePart(frame.indices.get() + frame.offset + size_t(first) * frame.stride,
                                size_t(frame.width), size_t(end - first), ptrdiff_t(frame.stride), codeSize,
                                parts[band]))
      coded = false;
  });
  if (!coded || !CLzwEncoder::JoinParts(parts, n, codeSize, payload)) return GifFrameStatus::outOfMemory;

  CGifFile gif;
  gif.width = uint16_t(frame.screenWidth);
  gif.height = uint16_t(frame.screenHeight);
  gif.colorResolution = 8;
  gif.backgroundIndex = 0;
  gif.aspectRatio = 1.0;
  gif.globalColorTable.reset(new (std::nothrow) CGifColorTable());
  CGifGraphicControl *control = new (std::nothrow) CGifGraphicControl();
  CGifImageDescriptor *image = new (std::nothrow) CGifImageDescriptor();
  if (!gif.globalColorTable || !control || !image) {
    delete control;
    delete image;
    return GifFrameStatus::outOfMemory;
  }
  CGifColorTable &table = *gif.globalColorTable;
  table.count = uint16_t(1 << codeSize);
  // The transparent entry stays black, as in the first frame's table.
  for (int i = 0; i < colors; ++i)
    if (i != transparentIndex) std::memcpy(table.entries + 3 * i, frame.palette.rgb[i], 3);

  control->delay = frame.delayHundredths / 100.0;
  control->disposal = kDoNotDispose;
  control->transparent = transparentIndex >= 0;
  control->transparentIndex = uint8_t(transparentIndex >= 0 ? transparentIndex : 0);
  if (gif.AddBlock(control) < 0) {
    delete control;
    delete image;
    return GifFrameStatus::outOfMemory;
  }
  image->left = uint16_t(frame.left);
  image->top = uint16_t(frame.top);
  image->width = uint16_t(frame.width);
  image->height = uint16_t(frame.height);
  image->lzwCodeSize = uint8_t(codeSize);
  if (!image->SetData(payload.Data(), payload.Size()) || gif.AddBlock(image) < 0) {
    delete image;
    return GifFrameStatus::outOfMemory;
  }
  file.SetSize(0);
  if (!gif.WriteHeader(file, false) || !gif.WriteBlocks(file) || !gif.WriteTrailer(file))
    return GifFrameStatus::outOfMemory;
  return sink.Write(file.Data(), file.Size()) ? GifFrameStatus::ok : GifFrameStatus::sinkFailed;
}
