// A tool's progress on standard error. On a terminal it is one line that is
// redrawn in place; into a log (a file, a pipe, CI) it is at most one line a
// second, each ended by a newline, so that no two updates run together.
// Quiet runs show nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

struct ProgressState {
  int64_t frames = -1;      // -1: not known
  double mediaSeconds = 0;
  double totalSeconds = 0;  // 0: the total is not known
};

class ProgressReporter {
 public:
  enum class Mode { kQuiet, kTerminal, kLog };
  // Seconds on a steady clock.
  using Clock = std::function<double()>;

  // The mode for a stream: terminal or log, unless quiet.
  static Mode ModeFor(std::FILE *stream, bool quiet);

  ProgressReporter(std::FILE *stream, Mode mode, const char *tool, Clock clock = SteadyClock());
  ~ProgressReporter();
  ProgressReporter(const ProgressReporter &) = delete;
  ProgressReporter &operator=(const ProgressReporter &) = delete;

  // Shown if enough time has passed since the last line.
  void Update(const ProgressState &state);
  // Ends a terminal line, so that what follows starts on a line of its own.
  void Finish();

  static Clock SteadyClock();
  // "120 frames, 4.8 s, 40%, 7 s left, 25.0 frames/s": what is known.
  static std::string Describe(const ProgressState &state, double elapsedSeconds);

 private:
  std::FILE *stream_;
  Mode mode_;
  std::string tool_;
  Clock clock_;
  double begin_;
  double lastShown_ = -1;
  size_t shownWidth_ = 0;  // of the terminal line, to blank what a shorter one leaves
};
