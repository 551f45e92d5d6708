#include "platform/quicktime/flc/FlcVideoWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "palette/KeepShownColors.h"
#include "platform/quicktime/flc/FlcFormat.h"

namespace {

constexpr double kDefaultSpeedMs = 40;  // 25 frames a second
// A widespread decoder does not recognise slower files: longer frames are
// split into equal periods of at most this.
constexpr double kMaxSpeedMs = 2000;
// The look-ahead holds at most this many bytes of frames.
constexpr size_t kLookAheadBytes = size_t(12) << 20;
// The tolerances (levels) a frame is tried with when it takes more than
// the data rate leaves; past the last, the picture holds.
constexpr int kRateTolerances[] = {0, 2, 3, 4, 6, 8, 11, 16, 22, 32, 45, 64, 90, 128, 181, 255};
// Close pixels keep what is on screen in runs of at least this many (the
// best of 1, 4, 8 and 16 on clean and noisy video).
constexpr int kMinKeptRun = 8;
constexpr size_t kRateSteps = sizeof kRateTolerances / sizeof kRateTolerances[0];

}  // namespace

CFlcVideoWriter::CFlcVideoWriter(CByteSink &sink, CColorQuantizer &colorQuantizer, int fileWidth,
                                 int fileHeight, double frameRate, uint32_t time,
                                 size_t lookAheadFrames)
    : encoder(sink),
      quantizer(colorQuantizer),
      width(fileWidth),
      height(fileHeight),
      fallbackFrameRate(frameRate),
      dosTime(time),
      lookAhead(lookAheadFrames) {}

FlcStatus CFlcVideoWriter::StartFile(const TimedFrame &frame) {
  if (width <= 0 || height <= 0) {
    width = frame.width;
    height = frame.height;
  }
  FlcStatus status = encoder.Start(width, height, dosTime);
  if (status != FlcStatus::ok) return status;
  pending.reset(new (std::nothrow) uint8_t[size_t(width) * size_t(height)]);
  behind.reset(new (std::nothrow) uint8_t[size_t(width) * size_t(height)]);
  if (!pending || !behind) return FlcStatus::outOfMemory;
  if (Keeps()) {
    distances.reset(new (std::nothrow) uint16_t[size_t(width) * size_t(height)]);
    kept.reset(new (std::nothrow) uint8_t[size_t(width) * size_t(height)]);
    if (!distances || !kept) return FlcStatus::outOfMemory;
  }
  lookAhead = std::min(lookAhead, std::max<size_t>(1, kLookAheadBytes / (size_t(width) * 4 * size_t(height))));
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

// The frame at the file's size: placed at the top left, cropped or padded
// with black.
void CFlcVideoWriter::CopyPlaced(const TimedFrame &frame, uint8_t *bgra) const {
  size_t row = size_t(width) * 4;
  size_t copy = size_t(std::min(frame.width, width)) * 4;
  for (int y = 0; y < height; ++y) {
    uint8_t *line = bgra + size_t(y) * row;
    if (y < frame.height) {
      std::memcpy(line, frame.bgra + size_t(y) * frame.rowBytes, copy);
      std::memset(line + copy, 0, row - copy);
    } else {
      std::memset(line, 0, row);
    }
  }
}

FlcStatus CFlcVideoWriter::QuantizeIntoPending(const TimedFrame &frame) {
  const uint8_t *bgra = frame.bgra;
  size_t rowBytes = frame.rowBytes;
  if (frame.width != width || frame.height != height) {
    if (!canvas) canvas.reset(new (std::nothrow) uint8_t[size_t(width) * 4 * size_t(height)]);
    if (!canvas) return FlcStatus::outOfMemory;
    CopyPlaced(frame, canvas.get());
    bgra = canvas.get();
    rowBytes = size_t(width) * 4;
  }
  if (!quantizer.Quantize(bgra, rowBytes, width, height, pending.get())) return FlcStatus::outOfMemory;
  pendingValid = true;
  placed = true;
  // The picture is written after the one on screen now (pictures in
  // between only replace it).
  distancesValid = Keeps() && encoder.Shown();
  if (distancesValid)
    DistancesToShown(bgra, rowBytes, width, height, quantizer.ChosenPalette(), encoder.Shown(), distances.get());
  return FlcStatus::ok;
}

// The pending picture goes into its slot, after holds of the one before:
// behind, or in line.
FlcStatus CFlcVideoWriter::FlushPending() {
  if (!pendingValid) return FlcStatus::ok;
  pendingValid = false;
  FlcStatus status = WrittenBehind();
  if (status != FlcStatus::ok) return status;
  if (CanWriteBehind()) {
    pending.swap(behind);
    const int64_t slot = pendingSlot;
    if (writeBehind.Start([this, slot] {
          static const RgbPalette unused;  // the palette goes with the first picture only
          FlcStatus written = FlcStatus::ok;
          while (written == FlcStatus::ok && encoder.FrameCount() < slot) written = encoder.AddHold();
          return written == FlcStatus::ok ? encoder.AddPicture(behind.get(), unused) : written;
        }))
      return FlcStatus::ok;
    pending.swap(behind);  // no thread: in line after all
  }
  while (status == FlcStatus::ok && encoder.FrameCount() < pendingSlot) status = AddHold();
  if (status == FlcStatus::ok) status = WritePending();
  if (status == FlcStatus::full) full = true;
  return status;
}

// Not for the first picture (its palette is still being learnt), nor where
// the limits could be reached: a full file must end exactly where it would
// in line.
bool CFlcVideoWriter::CanWriteBehind() const {
  if (Keeps() || encoder.FrameCount() == 0 || pendingSlot < int64_t(encoder.FrameCount())) return false;
  return pendingSlot - encoder.FrameCount() <= flc::kMaxFrames &&
         encoder.FitsAnyPicture(uint32_t(pendingSlot - encoder.FrameCount()));
}

// Waits for the picture written behind, if any; its result.
FlcStatus CFlcVideoWriter::WrittenBehind() {
  FlcStatus status = writeBehind.Wait();
  if (status == FlcStatus::full) full = true;
  return status;
}

// After the first frame (the speed is decided by then).
bool CFlcVideoWriter::HasBudget() {
  if (!budget && dataRate) budget.reset(new (std::nothrow) CFlcRateBudget(dataRate, speedMs));
  return budget != nullptr;
}

FlcStatus CFlcVideoWriter::AddHold() {
  if (dataRate && !HasBudget()) return FlcStatus::outOfMemory;
  FlcStatus status = encoder.AddHold();
  if (status == FlcStatus::ok && budget) budget->Record(encoder.LastFrameSize());
  return status;
}

FlcStatus CFlcVideoWriter::WritePending() {
  if (!distancesValid) return encoder.AddPicture(pending.get(), quantizer.Palette());
  if (dataRate) return WriteWithinRate();
  KeepShownColors(pending.get(), encoder.Shown(), distances.get(), width, height, tolerance, kMinKeptRun,
                  kept.get());
  return encoder.AddPicture(kept.get(), quantizer.Palette());
}

// The lowest tolerance step (from the quality's own tolerance up) at which
// the frame fits what the rate leaves, found by halving. A frame that fits
// at no step holds the picture, or refreshes a band of rows only
// (RefreshBand) when holding would not make room.
FlcStatus CFlcVideoWriter::WriteWithinRate() {
  if (!HasBudget()) return FlcStatus::outOfMemory;
  const uint64_t limit = budget->NextFrameLimit();
  auto keepAt = [&](size_t step) {
    KeepShownColors(pending.get(), encoder.Shown(), distances.get(), width, height,
                    std::max(tolerance, kRateTolerances[step]), kMinKeptRun, kept.get());
  };
  size_t low = 0;
  while (low + 1 < kRateSteps && kRateTolerances[low + 1] <= tolerance) ++low;
  // Most frames fit at the quality's tolerance when the rate is generous.
  keepAt(low);
  bool added = false;
  FlcStatus status = encoder.AddPictureWithin(kept.get(), limit, &added);
  if (status != FlcStatus::ok || added) {
    if (added) budget->Record(encoder.LastFrameSize());
    return status;
  }
  // It does not fit at `low`; find the lowest step in (low, high] that fits.
  size_t high = kRateSteps - 1;
  bool fits = false;
  keepAt(high);
  status = encoder.FitsWithin(kept.get(), limit, &fits);
  if (status != FlcStatus::ok) return status;
  // Holding lets the budget save for a later picture; once waiting saves
  // no more, part of the picture is brought up to date instead.
  if (!fits) return budget->Saturated() ? RefreshBand(low, limit) : AddHold();
  while (high - low > 1) {
    const size_t middle = (low + high) / 2;
    keepAt(middle);
    status = encoder.FitsWithin(kept.get(), limit, &fits);
    if (status != FlcStatus::ok) return status;
    (fits ? high : low) = middle;
  }
  keepAt(high);
  status = encoder.AddPictureWithin(kept.get(), limit, &added);
  if (status != FlcStatus::ok) return status;
  if (!added) return AddHold();
  budget->Record(encoder.LastFrameSize());
  return FlcStatus::ok;
}

// The picture on screen everywhere but in a band of rows, which shows the
// new picture at the quality's tolerance; as many rows as fit, from where
// the last band ended (wrapping round), so that a picture too busy for the
// rate is still brought up to date band after band instead of freezing
// (each frame held would leave the next one even more to change).
FlcStatus CFlcVideoWriter::RefreshBand(size_t step, uint64_t limit) {
  // The band's rows come from the picture at the quality's tolerance, kept
  // in `pending` (written no more).
  KeepShownColors(pending.get(), encoder.Shown(), distances.get(), width, height,
                  std::max(tolerance, kRateTolerances[step]), kMinKeptRun, kept.get());
  std::memcpy(pending.get(), kept.get(), size_t(width) * size_t(height));
  auto band = [&](int rows) {
    const size_t row = size_t(width);
    std::memcpy(kept.get(), encoder.Shown(), row * size_t(height));
    for (int i = 0; i < rows; ++i) {
      const size_t y = size_t((refreshRow + i) % height);
      std::memcpy(kept.get() + y * row, pending.get() + y * row, row);
    }
  };
  int low = 0, high = height;  // `low` rows fit; more than `high` do not
  while (high > low) {
    const int middle = (low + high + 1) / 2;
    band(middle);
    bool fits = false;
    FlcStatus status = encoder.FitsWithin(kept.get(), limit, &fits);
    if (status != FlcStatus::ok) return status;
    if (fits) low = middle;
    else high = middle - 1;
  }
  if (low == 0) return AddHold();
  band(low);
  bool added = false;
  FlcStatus status = encoder.AddPictureWithin(kept.get(), limit, &added);
  if (status != FlcStatus::ok) return status;
  if (!added) return AddHold();
  refreshRow = (refreshRow + low) % height;
  budget->Record(encoder.LastFrameSize());
  return FlcStatus::ok;
}

FlcStatus CFlcVideoWriter::HoldBack(const TimedFrame &frame) {
  HeldFrame copy{std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(width) * 4 * size_t(height)]),
                 frame.startMs, frame.durationMs};
  if (!copy.bgra) return FlcStatus::outOfMemory;
  CopyPlaced(frame, copy.bgra.get());
  if (!quantizer.Learn(copy.bgra.get(), size_t(width) * 4, width, height)) return FlcStatus::outOfMemory;
  held.push_back(std::move(copy));
  return FlcStatus::ok;
}

// The frames held back go on in order; their memory is given back.
FlcStatus CFlcVideoWriter::Release() {
  released = true;
  std::vector<HeldFrame> frames;
  frames.swap(held);
  for (HeldFrame &frame : frames) {
    FlcStatus status = Place(TimedFrame{frame.bgra.get(), size_t(width) * 4, width, height,
                                        frame.startMs, frame.durationMs});
    frame.bgra.reset();
    if (status != FlcStatus::ok) return status;
  }
  return FlcStatus::ok;
}

FlcStatus CFlcVideoWriter::AddFrameInLine(const TimedFrame &frame) {
  if (full) return FlcStatus::full;
  if (!started) {
    FlcStatus status = StartFile(frame);
    if (status != FlcStatus::ok) return status;
  }
  if (!released) {
    if (held.size() + 1 < lookAhead) return HoldBack(frame);
    // The frame that fills the look-ahead is learnt in place.
    FlcStatus status = FlcStatus::ok;
    if (lookAhead > 1 && !quantizer.Learn(frame.bgra, frame.rowBytes, std::min(frame.width, width),
                                          std::min(frame.height, height)))
      status = FlcStatus::outOfMemory;
    if (status == FlcStatus::ok) status = Release();
    if (status != FlcStatus::ok) return status;
  }
  return Place(frame);
}

FlcStatus CFlcVideoWriter::Place(const TimedFrame &frame) {
  if (full) return FlcStatus::full;
  double relative = frame.startMs - firstStartMs;
  double duration = frame.durationMs > 0 ? frame.durationMs : 0;
  endMs = std::max(endMs, relative + duration);
  if (!placed) {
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

// A failure leaves nothing written behind: the caller may close the sink.
FlcStatus CFlcVideoWriter::AddFrame(const TimedFrame &frame) {
  FlcStatus status = AddFrameInLine(frame);
  if (status != FlcStatus::ok) WrittenBehind();
  return status;
}

FlcStatus CFlcVideoWriter::Finish() {
  FlcStatus status = FinishInLine();
  FlcStatus written = WrittenBehind();
  return status != FlcStatus::ok ? status : written;
}

FlcStatus CFlcVideoWriter::FinishInLine() {
  if (!started) return FlcStatus::noPicture;
  FlcStatus status = released ? FlcStatus::ok : Release();
  if (status != FlcStatus::ok && status != FlcStatus::full) return status;
  if (!speedMs) DecideSpeed(0);
  status = FlushPending();
  if (status == FlcStatus::ok) status = WrittenBehind();
  if (status != FlcStatus::ok && status != FlcStatus::full) return status;
  int64_t endSlot = full ? 0 : SlotOf(endMs);
  status = FlcStatus::ok;
  while (status == FlcStatus::ok && encoder.FrameCount() < endSlot) status = AddHold();
  if (status != FlcStatus::ok && status != FlcStatus::full) return status;
  if (status == FlcStatus::full) full = true;
  status = encoder.Finish(quantizer.Palette(), speedMs);
  if (status == FlcStatus::ok && full) return FlcStatus::full;
  return status;
}
