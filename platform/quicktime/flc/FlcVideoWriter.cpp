#include "platform/quicktime/flc/FlcVideoWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr double kDefaultSpeedMs = 40;  // 25 frames a second
// A widespread decoder does not recognise slower files: longer frames are
// split into equal periods of at most this.
constexpr double kMaxSpeedMs = 2000;

}  // namespace

CFlcVideoWriter::CFlcVideoWriter(CByteSink &sink, CColorQuantizer &colorQuantizer, int fileWidth,
                                 int fileHeight, double frameRate, uint32_t time)
    : encoder(sink),
      quantizer(colorQuantizer),
      width(fileWidth),
      height(fileHeight),
      fallbackFrameRate(frameRate),
      dosTime(time) {}

FlcStatus CFlcVideoWriter::StartFile(const TimedFrame &frame) {
  if (width <= 0 || height <= 0) {
    width = frame.width;
    height = frame.height;
  }
  FlcStatus status = encoder.Start(width, height, dosTime);
  if (status != FlcStatus::ok) return status;
  pending.reset(new (std::nothrow) uint8_t[size_t(width) * size_t(height)]);
  if (!pending) return FlcStatus::outOfMemory;
  started = true;
  firstStartMs = frame.startMs;
  return FlcStatus::ok;
}

void CFlcVideoWriter::DecideSpeed(double secondStartMs) {
  double ms = firstDurationMs;
  if (!(ms > 0)) ms = secondStartMs;
  if (!(ms > 0) && fallbackFrameRate > 0) ms = 1000.0 / fallbackFrameRate;
  if (!(ms > 0)) ms = kDefaultSpeedMs;
  if (ms > kMaxSpeedMs) ms /= std::ceil(ms / kMaxSpeedMs);
  speedMs = uint32_t(std::max(1.0, std::round(ms)));
}

int64_t CFlcVideoWriter::SlotOf(double relativeMs) const {
  if (!(relativeMs > 0)) return 0;
  // Far beyond any file the format can hold, and safe to convert.
  return int64_t(std::min(std::round(relativeMs / speedMs), 1e15));
}

FlcStatus CFlcVideoWriter::QuantizeIntoPending(const TimedFrame &frame) {
  const uint8_t *bgra = frame.bgra;
  size_t rowBytes = frame.rowBytes;
  if (frame.width != width || frame.height != height) {
    size_t canvasRow = size_t(width) * 4;
    if (!canvas) canvas.reset(new (std::nothrow) uint8_t[canvasRow * size_t(height)]);
    if (!canvas) return FlcStatus::outOfMemory;
    std::memset(canvas.get(), 0, canvasRow * size_t(height));
    size_t copy = size_t(std::min(frame.width, width)) * 4;
    for (int y = 0; y < std::min(frame.height, height); ++y)
      std::memcpy(canvas.get() + size_t(y) * canvasRow, frame.bgra + size_t(y) * frame.rowBytes, copy);
    bgra = canvas.get();
    rowBytes = canvasRow;
  }
  if (!quantizer.Quantize(bgra, rowBytes, width, height, pending.get())) return FlcStatus::outOfMemory;
  pendingValid = true;
  return FlcStatus::ok;
}

// The pending picture goes into its slot, after holds of the one before.
FlcStatus CFlcVideoWriter::FlushPending() {
  if (!pendingValid) return FlcStatus::ok;
  pendingValid = false;
  FlcStatus status = FlcStatus::ok;
  while (status == FlcStatus::ok && encoder.FrameCount() < pendingSlot) status = encoder.AddHold();
  if (status == FlcStatus::ok) status = encoder.AddPicture(pending.get(), quantizer.Palette());
  if (status == FlcStatus::full) full = true;
  return status;
}

FlcStatus CFlcVideoWriter::AddFrame(const TimedFrame &frame) {
  if (full) return FlcStatus::full;
  if (!started) {
    FlcStatus status = StartFile(frame);
    if (status != FlcStatus::ok) return status;
  }
  double relative = frame.startMs - firstStartMs;
  double duration = frame.durationMs > 0 ? frame.durationMs : 0;
  endMs = std::max(endMs, relative + duration);
  if (!pendingValid && encoder.FrameCount() == 0) {
    firstDurationMs = duration;
    return QuantizeIntoPending(frame);
  }
  if (!speedMs) DecideSpeed(relative);
  int64_t slot = SlotOf(relative);
  if (slot > pendingSlot) {
    FlcStatus status = FlushPending();
    if (status != FlcStatus::ok) return status;
    pendingSlot = slot;
  }
  return QuantizeIntoPending(frame);
}

FlcStatus CFlcVideoWriter::Finish() {
  if (!started) return FlcStatus::noPicture;
  if (!speedMs) DecideSpeed(0);
  FlcStatus status = FlushPending();
  if (status != FlcStatus::ok && status != FlcStatus::full) return status;
  int64_t endSlot = full ? 0 : SlotOf(endMs);
  status = FlcStatus::ok;
  while (status == FlcStatus::ok && encoder.FrameCount() < endSlot) status = encoder.AddHold();
  if (status != FlcStatus::ok && status != FlcStatus::full) return status;
  if (status == FlcStatus::full) full = true;
  status = encoder.Finish(quantizer.Palette(), speedMs);
  if (status == FlcStatus::ok && full) return FlcStatus::full;
  return status;
}
