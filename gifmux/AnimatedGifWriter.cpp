#include "gifmux/AnimatedGifWriter.h"

#include "gifmux/GifFile.h"

CAnimatedGifWriter::CAnimatedGifWriter() : loop_(0), firstFrameWritten_(0) {}

CAnimatedGifWriter::~CAnimatedGifWriter() {}

void CAnimatedGifWriter::SetLoop(int32_t flag) { loop_ = static_cast<uint8_t>(flag); }

uint8_t CAnimatedGifWriter::GetLoop() const { return loop_; }

bool CAnimatedGifWriter::FirstFrameWritten() const { return firstFrameWritten_ != 0; }

bool CAnimatedGifWriter::AddFrame(const uint8_t *data, uint32_t length, ByteBuffer &out,
                                  double delaySeconds) {
  CGifFile file;
  if (!file.Parse(data, length)) {
    out.SetSize(0);
    return false;
  }
  // A frame's bytes in the stream never exceed its file by more than the
  // looping block and an added graphic control extension, so one allocation
  // holds them (a failed one is not fatal: the writing then grows out).
  const uint32_t kLoopBlockSize = 19, kGraphicControlSize = 8;
  if (length <= UINT32_MAX - kLoopBlockSize - kGraphicControlSize)
    out.Reserve(length + kLoopBlockSize + kGraphicControlSize);
  return WriteFrame(&file, out, delaySeconds);
}

bool CAnimatedGifWriter::WriteFrame(CGifFile *file, ByteBuffer &out, double delaySeconds) {
  out.SetSize(0);
  // A frame without an image has nothing to show: skipping it keeps the
  // stream well formed, and a stream only starts with a frame that has one.
  if (!file || !file->FirstImage())
    return false;
  bool written = firstFrameWritten_ ? file->WriteNextFrame(out, delaySeconds)
                                    : file->WriteFirstFrame(out, loop_ != 0, delaySeconds);
  if (!written) {
    out.SetSize(0);
    return false;
  }
  firstFrameWritten_ = 1;
  return true;
}

void CAnimatedGifWriter::Finish(ByteBuffer &out) {
  CGifFile empty;
  empty.WriteTrailer(out);
  firstFrameWritten_ = 0;
}
