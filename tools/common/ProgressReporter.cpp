#include "tools/common/ProgressReporter.h"

#include <chrono>
#include <cmath>

#include "tools/common/Terminal.h"

namespace {

// A terminal line is redrawn at most this often: faster only flickers.
const double kTerminalInterval = 0.1;
// A log gets at most one line a second.
const double kLogInterval = 1.0;

std::string Formatted(const char *format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

ProgressReporter::Mode ProgressReporter::ModeFor(std::FILE *stream, bool quiet) {
  if (quiet) return Mode::kQuiet;
  return IsTerminal(stream) ? Mode::kTerminal : Mode::kLog;
}

ProgressReporter::Clock ProgressReporter::SteadyClock() {
  return [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
}

ProgressReporter::ProgressReporter(std::FILE *stream, Mode mode, const char *tool, Clock clock)
    : stream_(stream), mode_(mode), tool_(tool), clock_(std::move(clock)), begin_(clock_()) {}

ProgressReporter::~ProgressReporter() { Finish(); }

std::string ProgressReporter::Describe(const ProgressState &state, double elapsedSeconds) {
  std::string text;
  if (state.frames >= 0) text = std::to_string(state.frames) + (state.frames == 1 ? " frame, " : " frames, ");
  text += Formatted("%.1f s", state.mediaSeconds);
  if (state.totalSeconds > 0) {
    const double done = std::fmin(state.mediaSeconds / state.totalSeconds, 1.0);
    text += Formatted(", %.0f%%", done * 100);
    if (done > 0) text += Formatted(", %.0f s left", elapsedSeconds * (1 - done) / done);
  }
  // A rate over less than half a second says little.
  if (state.frames >= 0 && elapsedSeconds >= 0.5) text += Formatted(", %.1f frames/s", state.frames / elapsedSeconds);
  return text;
}

void ProgressReporter::Update(const ProgressState &state) {
  if (mode_ == Mode::kQuiet) return;
  const double now = clock_();
  const double interval = mode_ == Mode::kTerminal ? kTerminalInterval : kLogInterval;
  // A terminal shows the first update at once; a log's first line comes
  // after a second too, so that a short run stays silent.
  const bool wait = lastShown_ >= 0 ? now - lastShown_ < interval : mode_ == Mode::kLog && now - begin_ < interval;
  if (wait) return;
  lastShown_ = now;
  const std::string line = tool_ + ": " + Describe(state, now - begin_);
  if (mode_ == Mode::kLog) {
    std::fprintf(stream_, "%s\n", line.c_str());
  } else {
    const size_t blank = shownWidth_ > line.size() ? shownWidth_ - line.size() : 0;
    std::fprintf(stream_, "\r%s%*s", line.c_str(), static_cast<int>(blank), "");
    shownWidth_ = line.size();
  }
  std::fflush(stream_);
}

void ProgressReporter::Finish() {
  if (mode_ == Mode::kTerminal && shownWidth_ > 0) {
    std::fputc('\n', stream_);
    std::fflush(stream_);
  }
  shownWidth_ = 0;
}
