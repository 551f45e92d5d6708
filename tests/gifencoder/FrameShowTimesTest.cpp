// How long each frame of a video is shown: until the next one starts,
// never under two hundredths, the clip's length kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gifencoder/FrameShowTimes.h"

namespace {

const int64_t kUnitsPerSecond = 10000000;

struct Frame {
  int64_t start, stop;
  bool discontinuity = false;
};

// The frames' delays as the filter writes them: a frame goes out when the
// next one arrives, or at the end; a frame that comes too soon is left out.
std::vector<int> Delays(const std::vector<Frame> &frames) {
  CFrameShowTimes times;
  times.StartStream();
  std::vector<int> delays;
  for (const Frame &frame : frames) {
    switch (times.Classify(frame.start, frame.discontinuity)) {
      case CFrameShowTimes::Arrival::tooSoon:
        continue;
      case CFrameShowTimes::Arrival::follows:
        delays.push_back(times.HeldDelay(frame.start));
        break;
      case CFrameShowTimes::Arrival::gap:
        delays.push_back(times.HeldDelay(times.HeldEnd()));
        break;
      case CFrameShowTimes::Arrival::first:
        break;
    }
    times.Hold(frame.start, frame.stop);
  }
  if (times.Holding()) delays.push_back(times.HeldDelay(times.HeldEnd()));
  return delays;
}

int Sum(const std::vector<int> &delays) {
  int sum = 0;
  for (int delay : delays) sum += delay;
  return sum;
}

// Frames at num/den a second for `seconds`, each stamped `length` long
// (0: until the next one), as a splitter stamps them.
std::vector<Frame> Clip(int64_t num, int64_t den, double seconds, int64_t length) {
  std::vector<Frame> frames;
  const int64_t count = std::llround(seconds * num / den);
  for (int64_t n = 0; n < count; ++n) {
    const int64_t start = n * den * kUnitsPerSecond / num;
    const int64_t next = (n + 1) * den * kUnitsPerSecond / num;
    frames.push_back({start, length ? start + length : next});
  }
  return frames;
}

// The clip lasts its source's length within a hundredth, every delay is 2
// or more, and above 50 fps the frames left out are spread evenly: no two
// delays differ by more than a hundredth. There, the last frame, which
// lasts under two hundredths, is made two: the clip may end up to two
// hundredths late.
TEST(FrameShowTimes, EveryRateKeepsItsLengthWithNoDelayUnderTwo) {
  const struct {
    int64_t num, den;
    int64_t stamped;  // each frame's length as stamped, 0: the true one
    size_t frames;    // that go out in 3 s
    double late;      // hundredths the clip may end late
  } rates[] = {
      {24, 1, 400000, 72, 1},     {48, 1, 200000, 144, 1},  {24000, 1001, 400000, 72, 1}, {30000, 1001, 0, 90, 1},
      {25, 1, 0, 75, 1},          {50, 1, 0, 150, 1},       {60, 1, 166666, 120, 1},      {60000, 1001, 0, 121, 1},
      {100, 1, 0, 150, 1},        {120, 1, 83333, 150, 2},  {240, 1, 0, 151, 2},
  };
  for (const auto &rate : rates) {
    SCOPED_TRACE(::testing::Message() << rate.num << "/" << rate.den);
    const std::vector<Frame> clip = Clip(rate.num, rate.den, 3.0, rate.stamped);
    const std::vector<int> delays = Delays(clip);
    EXPECT_EQ(delays.size(), rate.frames);
    const double length = double(clip.size()) * rate.den / rate.num * 100;
    EXPECT_GE(Sum(delays) - length, -1.0) << Sum(delays) << " against " << length;
    EXPECT_LE(Sum(delays) - length, rate.late) << Sum(delays) << " against " << length;
    int shortest = 65535, longest = 0;
    for (size_t i = 0; i + 1 < delays.size(); ++i) {  // the last one ends where its own stop says
      shortest = std::min(shortest, delays[i]);
      longest = std::max(longest, delays[i]);
    }
    EXPECT_GE(shortest, CFrameShowTimes::kShortestDelay);
    EXPECT_LE(longest - shortest, 1);
    EXPECT_GE(delays.back(), CFrameShowTimes::kShortestDelay);
  }
}

// The held frame ends at its own stop where the next frame does not
// follow it (a discontinuity, a start before its own), and at the end; a
// stop under two hundredths away becomes two.
TEST(FrameShowTimes, AGapOrTheEndLeavesTheHeldFrameItsOwnStop) {
  const struct {
    const char *name;
    std::vector<Frame> frames;
    std::vector<int> delays;
  } cases[] = {
      {"stops short of the next start", {{0, 400000}, {417083, 817083}, {834167, 1234167}}, {4, 4, 4}},
      {"a discontinuity", {{0, 400000}, {2000000, 2400000, true}}, {4, 4}},
      {"time going back", {{1000000, 1400000}, {0, 400000}}, {4, 4}},
      {"a last frame under two hundredths", {{0, 500000}, {500000, 600000}}, {5, 2}},
      {"a frame without length", {{0, 0}}, {2}},
  };
  for (const auto &c : cases) EXPECT_EQ(Delays(c.frames), c.delays) << c.name;
}

}  // namespace
