// The progress line's two forms against a clock the test moves: on a
// terminal one line redrawn (blanking what a shorter line leaves), into a
// log whole lines at most once a second, nothing when quiet.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/common/ProgressReporter.h"

namespace {

// Collects a reporter's output in a temporary file and supplies its clock. The clock captures
// this, so later changes to now reach the reporter, and this object must outlive it; the tests
// declare it first for that reason.
struct ShownText {
  double now = 0;
  std::FILE *file = std::tmpfile();
  ~ShownText() { std::fclose(file); }
  ProgressReporter::Clock Clock() {
    return [this] { return now; };
  }
  std::string Shown() {
    // Pending writes are flushed before the stream is rewound and switched from writing to
    // reading.
    std::fflush(file);
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }
};

ProgressState At(int64_t frames, double seconds, double total = 0) {
  ProgressState state;
  state.frames = frames;
  state.mediaSeconds = seconds;
  state.totalSeconds = total;
  return state;
}

// In the first case 4.8 of 12 s is 40%; that took 2 s, so the other 7.2 s need 3 s, and 120 frames
// in 2 s are 60 a second. A frame count of -1 drops both count and rate, no total drops the
// percentage, and media time beyond the total stays at 100%.
TEST(ProgressReporter, DescribesWhatIsKnown) {
  const struct {
    ProgressState state;
    double elapsed;
    const char *text;
  } cases[] = {
      {At(120, 4.8, 12), 2.0, "120 frames, 4.8 s, 40%, 3 s left, 60.0 frames/s"},
      {At(1, 0.04), 0.1, "1 frame, 0.0 s"},
      {At(-1, 33.9, 100), 1.0, "33.9 s, 34%, 2 s left"},
      {At(10, 0, 100), 1.0, "10 frames, 0.0 s, 0%, 10.0 frames/s"},
      {At(10, 120, 100), 1.0, "10 frames, 120.0 s, 100%, 0 s left, 10.0 frames/s"},
  };
  for (const auto &c : cases) EXPECT_EQ(ProgressReporter::Describe(c.state, c.elapsed), c.text);
}

TEST(ProgressReporter, ALogGetsWholeLinesAtMostOnceASecond) {
  ShownText run;
  {
    ProgressReporter reporter(run.file, ProgressReporter::Mode::kLog, "tool", run.Clock());
    // The clock advances 0.1 s a frame, so the 25 updates end at 2.5 s and only frames 10 and 20
    // complete a second. Frames 21 to 25 stay unreported, even when the reporter is destroyed.
    for (int frame = 1; frame <= 25; ++frame) {
      run.now = frame * 0.1;
      reporter.Update(At(frame, frame * 0.04));
    }
  }
  EXPECT_EQ(run.Shown(), "tool: 10 frames, 0.4 s, 10.0 frames/s\ntool: 20 frames, 0.8 s, 10.0 frames/s\n");
}

// Finish is not called here, so the closing newline must come from the destructor, which the inner
// scope runs before the output is read.
TEST(ProgressReporter, ATerminalLineIsRedrawnInPlaceAndEndedOnce) {
  ShownText run;
  {
    ProgressReporter reporter(run.file, ProgressReporter::Mode::kTerminal, "tool", run.Clock());
    reporter.Update(At(1000, 40));
    run.now = 0.05;  // too soon to redraw
    reporter.Update(At(1001, 40.04));
    run.now = 1;
    reporter.Update(At(5, 0.2));
  }
  EXPECT_EQ(run.Shown(),
            "\rtool: 1000 frames, 40.0 s"
            "\rtool: 5 frames, 0.2 s, 5.0 frames/s"
            "\n");
}

TEST(ProgressReporter, AShorterTerminalLineBlanksTheRest) {
  ShownText run;
  ProgressReporter reporter(run.file, ProgressReporter::Mode::kTerminal, "t", run.Clock());
  reporter.Update(At(100000, 4000));
  run.now = 1;
  reporter.Update(At(-1, 1));
  reporter.Finish();
  // The first line has 26 characters and the second 8, so 18 spaces must cover the remainder.
  const std::string first = "t: 100000 frames, 4000.0 s", second = "t: 1.0 s";
  EXPECT_EQ(run.Shown(), "\r" + first + "\r" + second + std::string(first.size() - second.size(), ' ') + "\n");
}

TEST(ProgressReporter, QuietShowsNothing) {
  ShownText run;
  {
    ProgressReporter reporter(run.file, ProgressReporter::Mode::kQuiet, "tool", run.Clock());
    // The updates are a full second apart, so rate limiting cannot account for the empty output.
    for (int i = 0; i < 30; ++i) {
      run.now = i;
      reporter.Update(At(i, i));
    }
  }
  EXPECT_EQ(run.Shown(), "");
}

}  // namespace
