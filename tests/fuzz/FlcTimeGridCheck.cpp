/*
 * Works out again, from the delivered frames and the candidate rates, which period an FLC file may
 * have and which frame belongs in each slot, then compares the file with that. Check runs the
 * steps in a fixed order: TimeFrames fills timed_, SpeedPossible accepts or rejects the file's
 * period, Place fills commits_ from both, and CheckPictures compares pixels by commits_. Each step
 * relies on the ones before it. The first failure ends the check and leaves its reason in error.
 */
#include "tests/fuzz/FlcTimeGridCheck.h"

#include <algorithm>
#include <cmath>

#include "qtexport/QuickTimeNumbers.h"

namespace {

const double kVideoScale = 90000;  // the video source's time scale
const double kDefaultSpeedMs = 40;
const double kMaxSpeedMs = 2000;

// A time in seconds as the source hands it over and the exporter reads it.
double AnsweredMs(double seconds) { return ToTimeValue(seconds, kVideoScale) * 1000.0 / kVideoScale; }

// The duration a frame is answered with when the format's rate is `rate`,
// as the exporter counts it (nothing below 0).
double DurationMs(const DeliveredFrame &frame, double rate) {
  const double own = frame.stopSeconds - frame.startSeconds;
  const double seconds = own > 0 ? own : (rate > 0 ? 1.0 / rate : 0);
  return std::max(0.0, AnsweredMs(seconds));
}

int64_t SlotOf(double relativeMs, uint32_t speedMs) {
  // Written as a negation so that NaN, like a start at or before the first frame's, lands in slot
  // 0.
  if (!(relativeMs > 0)) return 0;
  // At 40 ms a slot, 59 ms is 1.475 and goes to slot 1, while 60 ms is 1.5 and goes to slot 2. The
  // cap keeps the value where the cast to int64_t is defined.
  return static_cast<int64_t>(std::min(std::round(relativeMs / speedMs), 1e15));
}

uint32_t SpeedOf(double firstDurationMs, double secondStartMs, double fallbackRate) {
  double ms = firstDurationMs;
  if (!(ms > 0)) ms = secondStartMs;
  if (!(ms > 0) && fallbackRate > 0) ms = 1000.0 / fallbackRate;
  if (!(ms > 0)) ms = kDefaultSpeedMs;
  // Divides into equal parts instead of clipping: 5000 ms needs ceil(2.5) = 3 parts, which gives
  // 1667 ms after rounding. The lower bound of 1 below keeps SlotOf from dividing by 0.
  if (ms > kMaxSpeedMs) ms /= std::ceil(ms / kMaxSpeedMs);
  return static_cast<uint32_t>(std::max(1.0, std::round(ms)));
}

// The distinct colours of the pictures, up to 257 of them (the caller
// stops there, so the table never fills): open addressing in four times
// that many slots, a probe or two a pixel.
class CColorSet {
 public:
  void Insert(uint32_t color) {
    const uint32_t key = color + 1;  // 0 marks a free slot
    // The product's top 10 bits choose the first slot, and the mask wraps the search round the
    // table. Only the same key or a free slot ends the loop.
    for (size_t i = key * 0x9E3779B1u >> (32 - kBits);; i = (i + 1) & (kSlots - 1)) {
      if (slots_[i] == key) return;
      if (!slots_[i]) {
        slots_[i] = key;
        ++size_;
        return;
      }
    }
  }
  size_t Size() const { return size_; }

 private:
  static constexpr int kBits = 10;
  static constexpr size_t kSlots = size_t(1) << kBits;
  uint32_t slots_[kSlots] = {};
  size_t size_ = 0;
};

}  // namespace

bool CFlcTimeGridCheck::Fail(const std::string &why) {
  if (error.empty()) error = why;
  return false;
}

void CFlcTimeGridCheck::TimeFrames(const std::vector<DeliveredFrame> &frames, const std::vector<double> &rates) {
  timed_.clear();
  for (const DeliveredFrame &frame : frames) {
    // The bounds start inverted, so the first rate sets both. With no rates they stay that way,
    // but then SpeedPossible finds no match and Check stops before using them.
    Timed t{AnsweredMs(frame.startSeconds), 1e300, -1e300};
    for (double rate : rates) {
      t.durationLowMs = std::min(t.durationLowMs, DurationMs(frame, rate));
      t.durationHighMs = std::max(t.durationHighMs, DurationMs(frame, rate));
    }
    timed_.push_back(t);
  }
}

bool CFlcTimeGridCheck::SpeedPossible(uint32_t speedMs, const std::vector<DeliveredFrame> &frames,
                                      const std::vector<double> &rates) const {
  const double secondStartMs = timed_.size() > 1 ? timed_[1].startMs - timed_[0].startMs : 0;
  // The rate behind the first frame's duration and the fallback rate may be different candidates,
  // so every pair is tried.
  for (double answered : rates)
    for (double asked : rates) {
      // The rate the exporter asks for travels as 16.16 fixed point.
      const double fallback = ToFixed(asked) / 65536.0;
      if (SpeedOf(DurationMs(frames[0], answered), secondStartMs, fallback) == speedMs) return true;
    }
  return false;
}

// Commits a picture only when a later slot opens. With starts at 0, 40, 50 and 120 ms and a 40 ms
// period, frames 1 and 2 both fall in slot 1, so the commits are slot 0 with frame 0, slot 1 with
// frame 2 and slot 3 with frame 3. Slots therefore rise strictly.
void CFlcTimeGridCheck::Place(uint32_t speedMs) {
  commits_.clear();
  int64_t slot = 0;
  size_t waiting = 0;
  for (size_t i = 1; i < timed_.size(); ++i) {
    const int64_t next = SlotOf(timed_[i].startMs - timed_[0].startMs, speedMs);
    if (next > slot) {
      commits_.push_back({slot, waiting});
      slot = next;
    }
    waiting = i;
  }
  // The last picture has no successor to push it out. This also keeps commits_ from being empty,
  // which front() and back() rely on.
  commits_.push_back({slot, waiting});
}

std::vector<uint8_t> CFlcTimeGridCheck::Placed(const DeliveredFrame &frame, int width, int height) const {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
  for (int y = 0; y < std::min(height, frame.height); ++y)
    for (int x = 0; x < std::min(width, frame.width); ++x) {
      const uint8_t *bgra = &frame.bgra[(static_cast<size_t>(y) * frame.width + x) * 4];
      uint8_t *out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = bgra[2], out[1] = bgra[1], out[2] = bgra[0];
    }
  return rgb;
}

bool CFlcTimeGridCheck::CheckPictures(const CFlcFileCheck &file, const std::vector<DeliveredFrame> &frames) {
  std::vector<std::vector<uint8_t>> placed;
  CColorSet colors;
  for (const DeliveredFrame &frame : frames) {
    placed.push_back(Placed(frame, file.width, file.height));
    const std::vector<uint8_t> &rgb = placed.back();
    for (size_t i = 0; i < rgb.size() && colors.Size() <= 256; i += 3)
      colors.Insert(static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
  }
  if (colors.Size() > 256) return true;  // mapped to the nearest of 256: not exact
  // What the file shows at `frame`, and what it should show there.
  auto shownAt = [&](int64_t frame) -> const std::vector<uint8_t> * {
    // An entry holds until the next one, so the last at or before `frame` wins; this needs
    // file.shown in rising frame order. Null means nothing is shown yet.
    const std::vector<uint8_t> *rgb = nullptr;
    for (const CFlcFileCheck::Shown &shown : file.shown)
      if (shown.frame <= frame) rgb = &shown.rgb;
    return rgb;
  };
  auto expectedAt = [&](int64_t frame) -> const std::vector<uint8_t> & {
    size_t index = commits_.front().frame;
    for (const Commit &commit : commits_)
      if (commit.slot <= frame) index = commit.frame;
    return placed[index];
  };
  for (const Commit &commit : commits_) {
    if (commit.slot >= file.frames) break;
    const std::vector<uint8_t> *rgb = shownAt(commit.slot);
    if (!rgb || *rgb != placed[commit.frame])
      return Fail("frame " + std::to_string(commit.slot) + " does not show delivered frame " +
                  std::to_string(commit.frame));
  }
  // The loop above looks only at commit slots. With commits at 0 and 3, a wrong picture shown at 1
  // and replaced at 3 is found only here.
  for (const CFlcFileCheck::Shown &shown : file.shown)
    if (shown.rgb != expectedAt(shown.frame))
      return Fail("frame " + std::to_string(shown.frame) + " shows a picture that belongs elsewhere");
  return true;
}

bool CFlcTimeGridCheck::Check(const CFlcFileCheck &file, const std::vector<DeliveredFrame> &frames,
                              const std::vector<double> &rates, bool full, int64_t maxFrames) {
  error.clear();
  if (frames.empty()) return Fail("a file from no delivered frame");
  TimeFrames(frames, rates);
  if (!SpeedPossible(file.speedMs, frames, rates))
    return Fail("speed " + std::to_string(file.speedMs) + " ms does not follow from the frames");
  Place(file.speedMs);
  double endLowMs = 0, endHighMs = 0;
  for (const Timed &t : timed_) {
    endLowMs = std::max(endLowMs, t.startMs - timed_[0].startMs + t.durationLowMs);
    endHighMs = std::max(endHighMs, t.startMs - timed_[0].startMs + t.durationHighMs);
  }
  const int64_t last = commits_.back().slot + 1;
  // With a 40 ms period, a last start at 80 ms and a duration of 40 to 100 ms, the last slot is 2
  // and the ends are 120 and 180 ms, so 3 to 5 frames are acceptable.
  const int64_t neededLow = std::max(last, SlotOf(endLowMs, file.speedMs));
  const int64_t neededHigh = std::max(last, SlotOf(endHighMs, file.speedMs));
  // Between the two bounds either answer passes, because the rate that was used is not known; only
  // a claim that no candidate supports fails.
  if (full && neededHigh <= maxFrames) return Fail("reported full though the frames fit");
  if (!full && neededLow > maxFrames) return Fail("frames past the limit were not reported");
  if (file.frames < std::min(neededLow, maxFrames) || file.frames > std::min(neededHigh, maxFrames))
    return Fail(std::to_string(file.frames) + " frames where the grid needs " + std::to_string(neededLow) +
                (neededHigh != neededLow ? " to " + std::to_string(neededHigh) : std::string()));
  return CheckPictures(file, frames);
}
