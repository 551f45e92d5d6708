// flcenc: raw top-down BGRA frames (and optional PCM WAV audio) through the
// export engine into an FLC file. Video and audio are pushed on two threads
// of their own, as a filter's input pins would push them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "qtexport/ExportTimings.h"
#include "qtexport/QuickTimeExport2.h"
#include "tools/common/RawFrameReader.h"
#include "tools/flcenc/CommandLine.h"
#include "tools/flcenc/WavReader.h"

namespace {

const VideoFormatCode kRgb32 = 107;
const int kExitFailed = 1;
const int kExitUsage = 2;

const char *ExportFailure(ComponentResult result) {
  switch (result) {
    case fnfErr:
      return "the output's directory does not exist";
    case wrPermErr:
      return "no permission to write the output";
    case dskFulErr:
      return "the disk is full";
    case fsDataTooBigErr:
      return "the file reached the FLC format's limits (65535 frames, 4 GiB) and was ended there";
    case ioErr:
      return "the output could not be written";
    case memFullErr:
      return "out of memory";
    case eofErr:
      return "no video arrived, so no file was written";
    case paramErr:
      return "a frame could not be used";
    default:
      return "the export failed";
  }
}

// Reads the frames and delivers them a frame period apart; reports on
// stderr about once a second.
class CVideoFeeder {
 public:
  CVideoFeeder(CQuickTimeExport2 *engine, CRawFrameReader *input, const FlcencOptions &options)
      : engine_(engine), input_(input), options_(options) {}

  void Run() {
    const size_t frameBytes = size_t(options_.width) * options_.height * 4;
    std::vector<uint8_t> frame(frameBytes);
    const auto begin = std::chrono::steady_clock::now();
    auto lastReport = begin;
    while (input_->Next(frame.data())) {
      const double start = frames_ / options_.framesPerSecond;
      const double stop = (frames_ + 1) / options_.framesPerSecond;
      if (!engine_->DeliverVideo(frame.data(), static_cast<uint32_t>(frameBytes), start, stop)) {
        error_ = "the export stopped taking frames at frame " + std::to_string(frames_ + 1);
        break;
      }
      ++frames_;
      const auto now = std::chrono::steady_clock::now();
      if (now - lastReport >= std::chrono::seconds(1)) {
        lastReport = now;
        const double seconds = std::chrono::duration<double>(now - begin).count();
        std::fprintf(stderr, "flcenc: %d frames (%.1f s of video) in %.1f s\n", frames_.load(),
                     frames_ / options_.framesPerSecond, seconds);
      }
    }
    if (error_.empty()) error_ = input_->Error();
    engine_->EndVideo();
  }

  int Frames() const { return frames_; }
  const std::string &Error() const { return error_; }

 private:
  CQuickTimeExport2 *engine_;
  CRawFrameReader *input_;
  const FlcencOptions &options_;
  std::atomic<int> frames_{0};
  std::string error_;
};

// Delivers the WAV's samples in chunks of a tenth of a second.
class CAudioFeeder {
 public:
  CAudioFeeder(CQuickTimeExport2 *engine, CWavReader *wav) : engine_(engine), wav_(wav) {}

  void Run() {
    const size_t chunkBytes = std::max<size_t>(wav_->BlockAlign(), wav_->SampleRate() / 10 * wav_->BlockAlign());
    std::vector<uint8_t> chunk(chunkBytes);
    uint64_t samples = 0;
    while (const size_t read = wav_->Read(chunk.data(), chunkBytes)) {
      const uint64_t count = read / wav_->BlockAlign();
      const double start = double(samples) / wav_->SampleRate();
      const double stop = double(samples + count) / wav_->SampleRate();
      // The export ends the audio when the video is done; what is left is
      // not needed.
      if (!engine_->DeliverAudio(chunk.data(), static_cast<uint32_t>(read), start, stop)) break;
      samples += count;
    }
    engine_->EndAudio();
  }

 private:
  CQuickTimeExport2 *engine_;
  CWavReader *wav_;
};

}  // namespace

int main(int argc, char **argv) {
  FlcencOptions options;
  std::string error;
  if (argc <= 1) {
    std::fputs(kFlcencUsage, stderr);
    return kExitUsage;
  }
  if (!ParseCommandLine(argc, argv, &options, &error)) {
    std::fprintf(stderr, "flcenc: %s\n%s", error.c_str(), kFlcencUsage);
    return kExitUsage;
  }

  CRawFrameReader input(size_t(options.width) * options.height * 4);
  if (!input.Open(options.inputPath)) {
    std::fprintf(stderr, "flcenc: %s\n", input.Error().c_str());
    return kExitFailed;
  }
  CWavReader wav;
  const bool withAudio = !options.audioPath.empty();
  if (withAudio && !wav.Open(options.audioPath, &error)) {
    std::fprintf(stderr, "flcenc: %s\n", error.c_str());
    return kExitFailed;
  }

  CQuickTimeExport2 engine;
  engine.SetOutputType(kFlcFileType);
  engine.SetVideoCodec(0);
  engine.SetAudioCodec(static_cast<OSType>(-1));
  if (!engine.SetFileName(options.outputPath.c_str()) ||
      options.outputPath.size() > CQuickTimeExport2::kLongestExportName) {
    std::fprintf(stderr, "flcenc: the output name is longer than %zu bytes\n", CQuickTimeExport2::kLongestExportName);
    return kExitFailed;
  }
  // Close comes only after both inputs have ended, so flcenc need not give
  // late samples a graph's 250 ms before it looks at the worker.
  CExportTimings timings;
  timings.closeFirstSleep = 0;
  timings.closePoll = 1;
  engine.SetTimings(timings);
  engine.SetVideoConnected(true);
  engine.SetAudioConnected(withAudio);
  engine.SetVideoFormat(options.width, options.height, true, options.framesPerSecond, kRgb32);
  engine.SetQuality(options.quality);
  engine.SetVideoDataRate(options.bitsPerSecond);
  if (withAudio) engine.SetAudioFormat(wav.SampleRate(), wav.Channels(), wav.BitsPerSample());
  if (!engine.Open()) {
    std::fprintf(stderr, "flcenc: cannot start the export to %s\n", options.outputPath.c_str());
    return kExitFailed;
  }

  CVideoFeeder video(&engine, &input, options);
  CAudioFeeder audio(&engine, &wav);
  std::thread videoThread(&CVideoFeeder::Run, &video);
  std::thread audioThread;
  if (withAudio) audioThread = std::thread(&CAudioFeeder::Run, &audio);
  videoThread.join();
  if (withAudio) audioThread.join();
  engine.Close();

  if (!video.Error().empty()) std::fprintf(stderr, "flcenc: %s\n", video.Error().c_str());
  const ComponentResult result = engine.LastExportResult();
  if (result != noErr) {
    std::fprintf(stderr, "flcenc: %s: %s (error %d)\n", options.outputPath.c_str(), ExportFailure(result),
                 static_cast<int>(result));
    return kExitFailed;
  }
  std::fprintf(stderr, "flcenc: %d frames of %ux%u at %g fps written to %s\n", video.Frames(), options.width,
               options.height, options.framesPerSecond, options.outputPath.c_str());
  return video.Error().empty() ? 0 : kExitFailed;
}
