#include "gifmux/AnimatedGifWriter.h"

#include <cstring>

#include "gifmux/GifFile.h"
#include "gifmux/GifImageDescriptor.h"

namespace {

const int64_t kUnitsPerHundredth = 100000;  // 100 ns units in 0.01 s

// t = quotient x 10^5 + remainder, the remainder from 0 to 10^5 - 1.
void SplitHundredths(int64_t t, int64_t *quotient, int64_t *remainder) {
  *quotient = t / kUnitsPerHundredth;
  *remainder = t % kUnitsPerHundredth;
  if (*remainder < 0) {
    *quotient -= 1;
    *remainder += kUnitsPerHundredth;
  }
}

// Same entries in the same number: a decoder shows the same colours.
bool SameColors(const CGifColorTable &a, const CGifColorTable &b) {
  return a.count == b.count && std::memcmp(a.entries, b.entries, size_t(a.count) * 3) == 0;
}

} // namespace

CAnimatedGifWriter::CAnimatedGifWriter()
    : loop_(0), firstFrameWritten_(0), shareColorTable_(0), hasStreamTable_(0), origin_(0) {}

CAnimatedGifWriter::~CAnimatedGifWriter() {}

void CAnimatedGifWriter::SetLoop(int32_t flag) { loop_ = static_cast<uint8_t>(flag); }

uint8_t CAnimatedGifWriter::GetLoop() const { return loop_; }

bool CAnimatedGifWriter::FirstFrameWritten() const { return firstFrameWritten_ != 0; }

void CAnimatedGifWriter::SetShareColorTable(bool share) { shareColorTable_ = share ? 1 : 0; }

bool CAnimatedGifWriter::GetShareColorTable() const { return shareColorTable_ != 0; }

void CAnimatedGifWriter::DropSharedColorTable(CGifFile *file) const {
  if (!shareColorTable_ || !hasStreamTable_)
    return;
  CGifImageDescriptor *image = file->FirstImage();
  // The image's own table, or else the file's global one, is what it shows.
  const CGifColorTable *shown = image->localColorTable ? image->localColorTable.get() : file->globalColorTable.get();
  if (shown && SameColors(*shown, streamTable_)) {
    // Both go: the file's table would otherwise move into the image.
    image->localColorTable.reset();
    file->globalColorTable.reset();
  }
}

int64_t CAnimatedGifWriter::HundredthsSince(int64_t origin, int64_t t) {
  // Exact for any two times, however far apart.
  int64_t tq, tr, oq, orest;
  SplitHundredths(t, &tq, &tr);
  SplitHundredths(origin, &oq, &orest);
  const int64_t rest = tr - orest + kUnitsPerHundredth / 2;  // -49999 to 149999
  return tq - oq + (rest < 0 ? -1 : rest >= kUnitsPerHundredth ? 1 : 0);
}

uint16_t CAnimatedGifWriter::DelayHundredths(int64_t origin, int64_t start, int64_t stop) {
  const int64_t hundredths = HundredthsSince(origin, stop) - HundredthsSince(origin, start);
  if (hundredths <= 0)
    return 0;
  return hundredths >= 65535 ? 65535 : static_cast<uint16_t>(hundredths);
}

bool CAnimatedGifWriter::AddFrame(const uint8_t *data, uint32_t length, ByteBuffer &out, int64_t start,
                                  int64_t stop) {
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
  return WriteFrame(&file, out, start, stop);
}

bool CAnimatedGifWriter::WriteFrame(CGifFile *file, ByteBuffer &out, int64_t start, int64_t stop) {
  out.SetSize(0);
  // A frame without an image has nothing to show: skipping it keeps the
  // stream well formed, and a stream only starts with a frame that has one.
  if (!file || !file->FirstImage())
    return false;
  const int64_t origin = firstFrameWritten_ ? origin_ : start;
  // Whole hundredths, which the graphic control extension keeps as they are.
  const double delaySeconds = DelayHundredths(origin, start, stop) / 100.0;
  if (firstFrameWritten_)
    DropSharedColorTable(file);
  bool written = firstFrameWritten_ ? file->WriteNextFrame(out, delaySeconds)
                                    : file->WriteFirstFrame(out, loop_ != 0, delaySeconds);
  if (!written) {
    out.SetSize(0);
    return false;
  }
  if (!firstFrameWritten_) {
    hasStreamTable_ = file->globalColorTable ? 1 : 0;
    if (hasStreamTable_)
      streamTable_ = *file->globalColorTable;
  }
  firstFrameWritten_ = 1;
  origin_ = origin;
  return true;
}

void CAnimatedGifWriter::Finish(ByteBuffer &out) {
  CGifFile empty;
  empty.WriteTrailer(out);
  firstFrameWritten_ = 0;
}
