// Fuzzes the export path from pushed samples to the written FLC: the engine
// with its video and audio sources, its worker and the FLC exporter, driven
// by a script of format changes, samples of any size with times that go
// forward, backward or jump, ends of stream and Close at any point, on
// either pin or both. After each export the file is read back by an
// independent strict reader: an export reported as written must have left
// a sound file, one without frames no file at all, and the file must show
// the delivered frames where the time grid puts them.
//
// Pictures are small, every wait is a millisecond or none and files end at
// a few hundred frames rather than the format's 65535, so that an input
// runs in about a millisecond; nothing sleeps.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/quicktime/FlcExportTestSeam.h"
#include "qtexport/QuickTimeExport2.h"
#include "tests/fuzz/FlcFileCheck.h"
#include "tests/fuzz/FlcTimeGridCheck.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

const VideoFormatCode kRgb32 = 107;
const int kMaxCommands = 64;
const int kMaxSide = 64;
const size_t kOwnPixels = 256;
const int64_t kTicksPerSecond = 10000000;  // DirectShow's 100 ns units
// The most frames a file takes here: 12 s at 25 frames a second, so that
// scripts of ordinary frames stay below it and far jumps reach it.
const uint32_t kFrameLimit = 300;

void Check(bool condition, const char *what, const std::string &detail = std::string()) {
  if (condition) return;
  std::fprintf(stderr, "export path check failed: %s %s\n", what, detail.c_str());
  std::abort();
}

const std::string &OutputPath() {
  static const std::string path = [] {
    const char *directory = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(directory) + "/animux-fuzz-export-" + std::to_string(getpid()) + ".flc";
  }();
  return path;
}

bool ReadFile(const std::string &path, std::vector<uint8_t> *bytes) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fseek(file, 0, SEEK_END);
  bytes->resize(static_cast<size_t>(std::max(0L, std::ftell(file))));
  std::rewind(file);
  bytes->resize(std::fread(bytes->data(), 1, bytes->size(), file));
  std::fclose(file);
  return true;
}

// Sample times as a pin makes them: 100 ns ticks times 1e-7. The clock
// moves on by a frame period, goes back, jumps a little or far, or takes
// any value at all. Far jumps are rarer than the rest: each one fills the
// file up to its frame limit.
class CSampleClock {
 public:
  explicit CSampleClock(int64_t period) : period_(period) {}

  void Next(CFuzzInput &in, double *startSeconds, double *stopSeconds) {
    switch (in.Below(16)) {
      case 10: case 11: Add(-static_cast<int64_t>(in.U32() % (10 * kTicksPerSecond))); break;
      case 12: Add(static_cast<int64_t>(in.U32()) * in.Byte()); break;
      case 13: break;  // the same start again
      case 14: now_ = in.I64(); break;
      case 15: Add(static_cast<int64_t>(in.U16()) * 1000); break;
      default: Add(period_); break;
    }
    int64_t duration = period_;
    switch (in.Below(4)) {
      case 0: duration = 0; break;
      case 1: duration = -static_cast<int64_t>(in.U16()) * 1000; break;
      case 2: duration = static_cast<int64_t>(in.U32()); break;
      default: break;
    }
    int64_t stop;
    if (__builtin_add_overflow(now_, duration, &stop)) stop = now_;
    *startSeconds = static_cast<double>(now_) * 0.0000001;
    *stopSeconds = static_cast<double>(stop) * 0.0000001;
  }

 private:
  void Add(int64_t ticks) {
    if (__builtin_add_overflow(now_, ticks, &now_)) now_ = 0;
  }
  int64_t now_ = 0;
  const int64_t period_;
};

class CExportScript {
 public:
  explicit CExportScript(CFuzzInput &in) : in_(in), video_(in.Bit() ? 400000 : 333667), audio_(1000000) {}

  void Run() {
    Configure();
    Open();
    for (int i = 0; i < kMaxCommands && !in_.Empty(); ++i) Command();
    CloseAndCheck();
    std::remove(OutputPath().c_str());
  }

 private:
  void Configure() {
    // Only the worker waits a slice; the script's own thread never does:
    // a held-back push and Close poll without a pause.
    CExportTimings timings;
    timings.waitSlice = 1;
    timings.requestTimeOut = in_.Below(40);
    timings.backPressureSleep = 0;
    in_.Byte();  // was the back-pressure sleep; kept so that the corpora read alike
    timings.backPressureTries = static_cast<int32_t>(in_.Below(5));
    timings.closeFirstSleep = 0;
    timings.closePoll = 0;
    timings.prefillBuffers = static_cast<int32_t>(in_.Below(10));
    timings.prefillPoll = 1;
    timings.prefillPolls = static_cast<int32_t>(in_.Below(5));
    engine_.SetTimings(timings);
    engine_.SetPrefill(in_.Bit());
    engine_.SetOutputType(kFlcFileType);
    engine_.SetVideoCodec(0);
    engine_.SetAudioCodec(static_cast<OSType>(-1));
    engine_.SetFileName(OutputPath().c_str());
    SetVideoFormat();
    SetAudioFormat();
  }

  void Open() {
    const uint8_t pins = in_.Byte();
    engine_.SetVideoConnected((pins & 1) || !(pins & 2));
    engine_.SetAudioConnected((pins & 2) != 0);
    open_ = engine_.Open();
    delivered_.clear();
    rates_.assign(1, frameRate_);
  }

  void SetVideoFormat() {
    const bool large = in_.Below(16) == 0;
    width_ = static_cast<uint16_t>(1 + in_.Below(large ? kMaxSide : kMaxSide / 2));
    height_ = static_cast<uint16_t>(1 + in_.Below(large ? kMaxSide : kMaxSide / 2));
    topDown_ = in_.Bit();
    const double rates[] = {25.0, 29.97, 0.0, 1.0, 1000.0, 0.001};
    const VideoFormatCode codes[] = {kRgb32, kRgb32, kRgb32, 106, 0, 103};  // 103: 24-bit, refused
    const VideoFormatCode code = in_.Pick(codes);
    frameRate_ = in_.Pick(rates);
    rates_.push_back(frameRate_);
    engine_.SetVideoFormat(width_, height_, topDown_, frameRate_, code);
  }

  // Formats of at most about 100 kB a second: a gap in the sound is
  // answered with up to a second of silence at a time, which the worker
  // makes for as long as the track is open.
  void SetAudioFormat() {
    const uint32_t rates[] = {8000, 22050, 44100, 48000, 96000, 1, 0};
    const uint16_t sizes[] = {8, 16, 24, 32, 0, 12};
    const uint32_t rate = in_.Below(8) == 0 ? in_.U32() % 100000 : in_.Pick(rates);
    const uint16_t channels = static_cast<uint16_t>(in_.Below(9) % 3);
    engine_.SetAudioFormat(rate, channels, in_.Pick(sizes));
  }

  // Sample bytes: a pattern from one seed byte, or (seed 0) the input's
  // own bytes as far as they go, such as a real picture. A picture's
  // pattern has four colours, so that the colours of most exports fit one
  // palette and the pictures can be compared exactly; its own bytes are
  // at most kOwnPixels pixels, since a picture of noise makes the palette's
  // clustering cost tens of milliseconds under the sanitizers.
  void FillSample(uint32_t length, bool picture = false) {
    sample_.resize(length);
    const uint8_t seed = in_.Byte();
    const uint8_t *own = nullptr;
    const size_t ownMost = picture ? std::min<size_t>(length, 4 * kOwnPixels) : length;
    const size_t taken = seed == 0 ? in_.Take(ownMost, &own) : 0;
    if (taken) std::memcpy(sample_.data(), own, taken);
    // The pattern repeats every 48 bytes (12 pixels) of a picture and every
    // 256 of sound: one period is worked out, the rest copied.
    const size_t period = picture ? 48 : 256;
    for (size_t i = taken; i < length && i < taken + period; ++i) {
      const size_t unit = picture ? (i / 4 * (seed | 1) / 3 % 4) * 4 + i % 4 : i;
      sample_[i] = static_cast<uint8_t>(seed + unit * (seed | 1));
    }
    for (size_t i = taken + period; i < length; i += period)
      std::memcpy(&sample_[i], &sample_[i - period], std::min<size_t>(period, length - i));
  }

  void DeliverVideo() {
    const uint32_t picture = uint32_t(width_) * height_ * 4;
    uint32_t length = picture;
    switch (in_.Below(6)) {
      case 0: length = in_.Below(picture + 64); break;
      case 1: length = picture + in_.Byte(); break;
      case 2: length = 0; break;
      default: break;
    }
    FillSample(length, true);
    double start, stop;
    video_.Next(in_, &start, &stop);
    const void *data = length ? sample_.data() : nullptr;
    if (engine_.DeliverVideo(data, length, start, stop)) Delivered(start, stop);
  }

  // An accepted frame as the exporter must show it: top-down.
  void Delivered(double start, double stop) {
    const size_t row = size_t(width_) * 4;
    DeliveredFrame frame{std::vector<uint8_t>(row * height_), width_, height_, start, stop};
    for (size_t y = 0; y < height_; ++y)
      std::memcpy(&frame.bgra[y * row], &sample_[(topDown_ ? y : height_ - 1 - y) * row], row);
    delivered_.push_back(std::move(frame));
  }

  void DeliverAudio() {
    FillSample(in_.Below(4) == 0 ? in_.Below(65536) : 4 * in_.Below(2048));
    double start, stop;
    audio_.Next(in_, &start, &stop);
    engine_.DeliverAudio(sample_.empty() ? nullptr : sample_.data(), static_cast<uint32_t>(sample_.size()), start,
                         stop);
  }

  void Command() {
    switch (in_.Below(14)) {
      case 0: SetVideoFormat(); break;
      case 1: case 2: case 3: case 4: DeliverVideo(); break;
      case 5: SetAudioFormat(); break;
      case 6: case 7: DeliverAudio(); break;
      case 8: engine_.EndVideo(); break;
      case 9: engine_.EndAudio(); break;
      case 10: CloseAndCheck(); Open(); break;
      case 11: open_ = engine_.Open() || open_; break;  // while open: nothing changes
      // Any percent whose low byte (the part that counts) is 100: the
      // pictures' check needs the exact colours.
      case 12: engine_.SetQuality(static_cast<int32_t>((in_.U32() & ~0xFFu) | 100)); break;
      default:  // lets the worker and the time-outs run
        for (uint32_t n = in_.Below(3); n > 0; --n) std::this_thread::yield();
        break;
    }
  }

  void CloseAndCheck() {
    engine_.Close();
    if (!open_) return;
    open_ = false;
    const ComponentResult result = engine_.LastExportResult();
    std::vector<uint8_t> file;
    const bool exists = ReadFile(OutputPath(), &file);
    const std::string detail = "(result " + std::to_string(result) + ", " + std::to_string(delivered_.size()) +
                               " frames accepted, " + std::to_string(file.size()) + " bytes)";
    if (!delivered_.empty()) Check(result != eofErr, "frames were accepted but none was written", detail);
    if (result == eofErr) Check(!exists, "an export without frames left a file", detail);
    // A track the exporter cannot take (a sound format without a rate, say)
    // fails the export before it writes anything: refused, never lost.
    const bool refused = result == paramErr && delivered_.empty() && !exists;
    // The frame limit ends the file cleanly, with a result of its own.
    const bool full = result == fsDataTooBigErr;
    Check(result == noErr || result == eofErr || full || refused, "the export failed", detail);
    if (result == noErr || full) {
      Check(exists, "an export reported as written left no file", detail);
      CFlcFileCheck flc;
      Check(flc.Check(file), "the written file is not sound:", flc.error + " " + detail);
      CFlcTimeGridCheck grid;
      Check(grid.Check(flc, delivered_, rates_, full, kFrameLimit), "the file does not show the frames:",
            grid.error + " " + detail);
    }
  }

  CFuzzInput &in_;
  CQuickTimeExport2 engine_;
  CSampleClock video_;
  CSampleClock audio_;
  std::vector<uint8_t> sample_;
  uint16_t width_ = 0, height_ = 0;
  bool topDown_ = true;
  double frameRate_ = 0;
  bool open_ = false;
  std::vector<DeliveredFrame> delivered_;  // by this export
  std::vector<double> rates_;              // every frame rate it saw
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool limited = (LimitFlcExportFrames(kFrameLimit), true);
  (void)limited;
  CFuzzInput in(data, size);
  CExportScript(in).Run();
  return 0;
}
