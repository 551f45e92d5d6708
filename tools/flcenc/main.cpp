// flcenc: raw top-down BGRA frames (and optional PCM WAV audio) through the
// export engine into an FLC file. Video and audio are pushed on two threads
// of their own, as a filter's input pins would push them.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "qtexport/ExportTimings.h"
#include "qtexport/QuickTimeExport2.h"
#include "tools/common/FlcFrameCount.h"
#include "tools/common/ProgressReporter.h"
#include "tools/common/RawFrameReader.h"
#include "tools/common/ToolCommand.h"
#include "tools/common/Interruption.h"
#include "tools/common/OutputFile.h"
#include "tools/flcenc/CommandLine.h"
#include "tools/flcenc/WavReader.h"

namespace {

const char kTool[] = "flcenc";
const VideoFormatCode kRgb32 = 107;

const char *ExportFailure(ComponentResult result) {
  switch (result) {
    case fnfErr:
      return "the output's directory does not exist";
    case wrPermErr:
      return "no permission to write the output";
    case opWrErr:
      return "another program is writing the output";
    case dskFulErr:
      return "the disk is full";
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

// Reads the frames and delivers them a frame period apart, showing the
// progress. SIGINT and SIGTERM reach this thread: they end the input, so
// that the file is finished with the frames so far.
class CVideoFeeder {
 public:
  CVideoFeeder(CQuickTimeExport2 *engine, CRawFrameReader *input, const FlcencOptions &options)
      : engine_(engine), input_(input), options_(options) {}

  void Run() {
    ReceiveInterruptions();
    const size_t frameBytes = size_t(options_.width) * options_.height * 4;
    std::vector<uint8_t> frame(frameBytes);
    ProgressReporter progress(stderr, ProgressReporter::ModeFor(stderr, options_.quiet), kTool);
    const CFrameClock &clock = options_.clock;
    const double totalSeconds = clock.Seconds(uint64_t(input_->TotalFrames()));
    while (!InterruptingSignal() && input_->Next(frame.data())) {
      // The times a source filter stamps on the frames.
      const double start = clock.Seconds(uint64_t(frames_));
      const double stop = clock.Seconds(uint64_t(frames_ + 1));
      if (!engine_->DeliverVideo(frame.data(), static_cast<uint32_t>(frameBytes), start, stop)) {
        error_ = "the export stopped taking frames at frame " + std::to_string(frames_ + 1);
        break;
      }
      ++frames_;
      progress.Update({frames_, clock.Seconds(uint64_t(frames_)), totalSeconds});
    }
    progress.Finish();
    // A signal cuts a read short: that is no fault of the input.
    if (error_.empty() && !InterruptingSignal()) {
      error_ = input_->Error();
      cutShort_ = input_->CutShort();
    }
    engine_->EndVideo();
  }

  int Frames() const { return frames_; }
  const std::string &Error() const { return error_; }
  const std::string &CutShort() const { return cutShort_; }

 private:
  CQuickTimeExport2 *engine_;
  CRawFrameReader *input_;
  const FlcencOptions &options_;
  std::atomic<int> frames_{0};
  std::string error_;
  std::string cutShort_;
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

// " (N in the file: M repeated ...)" when the export wrote more frames than
// it was given; else empty.
std::string RepeatedFrames(std::FILE *file, int given) {
  uint32_t frames = 0;
  if (!FlcFrameCount(file, &frames) || frames <= uint32_t(given)) return "";
  return " (" + std::to_string(frames) + " in the file: " + std::to_string(frames - given) +
         " repeated to keep the FLC's one frame rate)";
}

}  // namespace

int main(int argc, char **argv) {
  int exitCode;
  if (AnswerInformation(argc, argv, kTool, kFlcencUsage, &exitCode)) return exitCode;
  FlcencOptions options;
  std::string error;
  if (!ParseCommandLine(argc, argv, &options, &error)) return UsageError(kTool, error, kFlcencUsage);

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

  CatchInterruptions();
  // Only the video thread takes the signals: they must end its read. Every
  // other thread, the export's worker included, starts with them held back.
  InterruptionsHeldBack heldBack;
  // The export writes through the file made here (beside the output, or a
  // private copy for a device or a pipe), which replaces the output only
  // once the export is done: until then the old file stays.
  OutputFile output(kTool, options.outputPath);
  if (!output.OpenSeekable()) return kExitFailed;
  CQuickTimeExport2 engine;
  engine.SetOutputType(kFlcFileType);
  engine.SetVideoCodec(0);
  engine.SetAudioCodec(static_cast<OSType>(-1));
  engine.SetOutputFile(output.Seekable());
  // Close comes only after both inputs have ended, so flcenc need not give
  // late samples a graph's 250 ms before it looks at the worker.
  CExportTimings timings;
  timings.closeFirstSleep = 0;
  timings.closePoll = 1;
  engine.SetTimings(timings);
  engine.SetVideoConnected(true);
  engine.SetAudioConnected(withAudio);
  engine.SetVideoFormat(options.width, options.height, true, options.clock.FramesPerSecond(), kRgb32);
  engine.SetQuality(options.quality);
  engine.SetVideoDataRate(options.bitsPerSecond);
  if (withAudio) engine.SetAudioFormat(wav.SampleRate(), wav.Channels(), wav.BitsPerSample());
  if (!engine.Open()) {
    std::fprintf(stderr, "flcenc: cannot start the export to %s\n", output.Name().c_str());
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
  heldBack.Release();

  const int signal = InterruptingSignal();
  const ComponentResult result = engine.LastExportResult();
  // A full export takes no more frames: that is said below.
  if (!video.Error().empty() && result != fsDataTooBigErr)
    std::fprintf(stderr, "flcenc: %s\n", video.Error().c_str());
  if (!video.CutShort().empty()) std::fprintf(stderr, "flcenc: %s\n", video.CutShort().c_str());
  if (signal && result == eofErr) {
    std::fprintf(stderr, "flcenc: interrupted before the first frame; %s is left as it was\n",
                 output.Name().c_str());
    return kExitSignalBase + signal;
  }
  // A full file is finished with what fit, and kept.
  const bool full = result == fsDataTooBigErr;
  if (result != noErr && !full) {
    std::fprintf(stderr, "flcenc: %s: %s\n", output.Name().c_str(), ExportFailure(result));
    return kExitFailed;
  }
  const std::string repeated = RepeatedFrames(output.Seekable(), video.Frames());
  if (!output.Commit()) return kExitFailed;
  if (full) {
    std::fprintf(stderr,
                 "flcenc: %s reached the FLC format's limits (65535 frames, 4 GiB): it holds the frames that "
                 "fit, the rest of the input was left out\n",
                 output.Name().c_str());
    return kExitFailed;
  }
  std::fprintf(stderr, "flcenc: %s%d %s of %ux%u at %g fps written to %s%s%s\n", signal ? "interrupted: " : "",
               video.Frames(), video.Frames() == 1 ? "frame" : "frames", options.width, options.height,
               options.clock.FramesPerSecond(), output.Name().c_str(), repeated.c_str(),
               withAudio ? "; the audio was taken and left out, as FLC has none" : "");
  if (signal) return kExitSignalBase + signal;
  return video.Error().empty() ? kExitDone : kExitFailed;
}
