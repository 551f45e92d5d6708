// How long each frame of a video is shown: until the next one starts,
// never under two hundredths, the clip's length kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "gifencoder/FrameShowTimes.h"

namespace {

const int64_t kUnitsPerSecond = 10000000;

struct Frame {
  int64_t start, stop;
  bool discontinuity = false;
};

// The frames kept and their delays as the filter writes them: a frame goes
// out when the next one arrives, or at the end; a frame left out lets the
// held one last on. Each cap change applies from its frame on (null: none).
struct Shown {
  std::vector<size_t> kept;
  std::vector<int> delays;
};
typedef std::vector<std::pair<size_t, const CFrameClock *>> CapChanges;
Shown Show(const std::vector<Frame> &frames, const CapChanges &caps = {}) {
  CFrameShowTimes times;
  times.StartStream();
  Shown shown;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame &frame = frames[i];
    for (const auto &change : caps) {
      if (change.first == i) times.SetMaxRate(change.second);
    }
    switch (times.Classify(frame.start, frame.discontinuity)) {
      case CFrameShowTimes::Arrival::leftOut:
        times.LeaveOut(frame.stop);
        continue;
      case CFrameShowTimes::Arrival::follows:
        shown.delays.push_back(times.HeldDelay(frame.start));
        break;
      case CFrameShowTimes::Arrival::gap:
        shown.delays.push_back(times.HeldDelay(times.HeldEnd()));
        break;
      case CFrameShowTimes::Arrival::first:
        break;
    }
    times.Hold(frame.start, frame.stop);
    shown.kept.push_back(i);
  }
  if (times.Holding()) shown.delays.push_back(times.HeldDelay(times.HeldEnd()));
  return shown;
}

std::vector<int> Delays(const std::vector<Frame> &frames) { return Show(frames).delays; }

CFrameClock Rate(const char *text) {
  CFrameClock clock;
  EXPECT_TRUE(CFrameClock::FromRate(text, &clock)) << text;
  return clock;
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

namespace {

// Under a cap the first frame to start at or after each of its ticks is
// kept, and lasts until the next kept one: frames are left out evenly and
// the clip keeps its length. A cap at or above the input's rate, or at 50
// a second and more, changes nothing.
TEST(FrameShowTimes, ACapKeepsAFrameATickAndTheLength) {
  const struct {
    const char *input, *cap;
    size_t frames;             // of the clip
    std::vector<size_t> kept;  // empty: every frame
    std::vector<int> delays;   // empty: not checked one by one
  } cases[] = {
      {"25", "10", 10, {0, 3, 5, 8}, {12, 8, 12, 8}},
      {"25", "12.5", 10, {0, 2, 4, 6, 8}, {8, 8, 8, 8, 8}},
      {"25", "30", 10, {}, {}},
      {"24", "15", 24, {0, 2, 3, 5, 7, 8, 10, 12, 13, 15, 16, 18, 20, 21, 23}, {}},
      {"30000/1001", "24000/1001", 10, {0, 2, 3, 4, 5, 7, 8, 9}, {7, 3, 3, 4, 6, 4, 3, 3}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.input << " capped at " << c.cap);
    const CFrameClock input = Rate(c.input), cap = Rate(c.cap);
    std::vector<Frame> clip;
    for (size_t i = 0; i < c.frames; ++i) clip.push_back({input.Start(i), input.Start(i + 1)});
    const Shown shown = Show(clip, {{0, &cap}});
    std::vector<size_t> every(c.frames);
    for (size_t i = 0; i < c.frames; ++i) every[i] = i;
    EXPECT_EQ(shown.kept, c.kept.empty() ? every : c.kept);
    if (!c.delays.empty()) {
      EXPECT_EQ(shown.delays, c.delays);
    }
    EXPECT_EQ(Sum(shown.delays), std::llround(input.Seconds(c.frames) * 100));
  }
  // At 50 and more the shortest delay alone decides.
  const CFrameClock fifty = Rate("50"), many = Rate("1000");
  for (const auto &rate : {std::make_pair(60, 1), std::make_pair(120, 1), std::make_pair(60000, 1001)}) {
    const std::vector<Frame> clip = Clip(rate.first, rate.second, 3.0, 0);
    EXPECT_EQ(Show(clip, {{0, &fifty}}).delays, Delays(clip)) << rate.first;
    EXPECT_EQ(Show(clip, {{0, &many}}).delays, Delays(clip)) << rate.first;
  }
}

// A cap set in mid-stream counts its ticks from the stream's start and
// takes effect from the next frame: here 25 fps, capped at 10 from the
// sixth frame on; lifting it lets every frame in again.
TEST(FrameShowTimes, ACapChangeTakesEffectFromTheNextFrame) {
  const CFrameClock input = Rate("25"), cap = Rate("10");
  std::vector<Frame> clip;
  for (size_t i = 0; i < 20; ++i) clip.push_back({input.Start(i), input.Start(i + 1)});
  const Shown capped = Show(clip, {{5, &cap}});
  EXPECT_EQ(capped.kept, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 8, 10, 13, 15, 18}));
  EXPECT_EQ(capped.delays, (std::vector<int>{4, 4, 4, 4, 4, 12, 8, 12, 8, 12, 8}));
  const Shown lifted = Show(clip, {{0, &cap}, {6, nullptr}});
  EXPECT_EQ(lifted.kept, (std::vector<size_t>{0, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

}  // namespace
