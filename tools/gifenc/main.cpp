// gifenc: raw top-down BGRA frames through the GIF frame encoder, one GIF
// file per frame, joined by the mux's writer into one animated GIF, with
// the sample times a filter graph would give the frames.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gifencoder/FrameScaler.h"
#include "gifencoder/BandWorkers.h"
#include "gifencoder/FrameShowTimes.h"
#include "gifencoder/GifFrameEncoder.h"
#include "gifencoder/GifImageCoder.h"
#include "gifencoder/MappedGifFrame.h"
#include "gifmux/AnimatedGifWriter.h"
#include "support/ByteBuffer.h"
#include "support/MemoryByteSink.h"
#include "tools/common/ProgressReporter.h"
#include "tools/common/RawFrameReader.h"
#include "tools/common/ToolCommand.h"
#include "tools/common/Interruption.h"
#include "tools/common/OutputFile.h"
#include "tools/gifenc/CommandLine.h"
#include "tools/gifenc/FramePipeline.h"

namespace {

const char kTool[] = "gifenc";

const char *EncodeFailure(GifFrameStatus status) {
  switch (status) {
    case GifFrameStatus::outOfMemory:
      return "out of memory";
    case GifFrameStatus::badFrame:
      return "the frame could not be used";
    default:
      return "the frame could not be encoded";
  }
}

}  // namespace

int main(int argc, char **argv) {
  int exitCode;
  if (AnswerInformation(argc, argv, kTool, kGifencUsage, &exitCode)) return exitCode;
  GifencOptions options;
  std::string error;
  if (!ParseCommandLine(argc, argv, &options, &error)) return UsageError(kTool, error, kGifencUsage);
  const size_t frameBytes = size_t(options.width) * options.height * 4;
  CRawFrameReader input(frameBytes);
  if (!input.Open(options.inputPath)) {
    std::fprintf(stderr, "gifenc: %s\n", input.Error().c_str());
    return kExitFailed;
  }

  int width, height;
  if (!FitGifSize(options, options.width, options.height, &width, &height, &error)) {
    std::fprintf(stderr, "gifenc: %s\n", error.c_str());
    return kExitFailed;
  }
  const bool scaled = width != options.width || height != options.height;
  CFrameScaler scaler;
  std::vector<uint8_t> scaledFrame;
  try {
    if (scaled) scaledFrame.resize(size_t(width) * size_t(height) * 4);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "gifenc: out of memory for frames of %dx%d\n", width, height);
    return kExitFailed;
  }
  if (scaled && !scaler.Reset(options.width, options.height, width, height)) {
    std::fprintf(stderr, "gifenc: out of memory for frames of %dx%d\n", width, height);
    return kExitFailed;
  }
  // The filter's timing rule: frames on the stream's clock, left out
  // evenly above the cap (or 50 a second).
  CFrameShowTimes showTimes;
  showTimes.SetMaxRate(options.capRate ? &options.cap : nullptr);
  showTimes.StartStream();

  CGifFrameEncoder encoder;
  GifFrameSettings settings;
  settings.quality = options.quality;
  settings.dither = options.dither;
  settings.sharedColorTable = true;  // the writer below shares it
  encoder.SetSettings(settings);
  CAnimatedGifWriter writer;
  writer.SetLoop(options.loop);
  writer.SetShareColorTable(true);
  // SIGINT and SIGTERM end the input: the GIF is finished with the frames
  // so far, or the old file kept when there were none.
  CatchInterruptions();
  OutputFile output(kTool, options.outputPath);
  if (!output.Open()) return kExitFailed;
  // A kept frame lasts until the next one kept starts (or the input ends,
  // the frames left out after it included): it is written once that is
  // known.
  CMemoryByteSink frameFile, pending;
  int64_t pendingStart = 0, pendingNumber = 0;
  bool havePending = false, outputFailed = false;
  ByteBuffer stream;
  // The pending frame, shown until stop, into the output; false when the
  // writer failed (error says so) or the output did (it said so itself).
  auto writePending = [&](int64_t stop) {
    if (!havePending) return true;
    havePending = false;
    if (!writer.AddFrame(pending.bytes.data(), uint32_t(pending.bytes.size()), stream, pendingStart, stop)) {
      error = std::string("frame ") + std::to_string(pendingNumber) + ": out of memory";
      return false;
    }
    outputFailed = !output.Write(stream.Data(), stream.Size());
    return !outputFailed;
  };

  int64_t written = 0;
  // Frame number (from 0), mapped, is coded and written while the next one
  // is mapped, by a coder with threads of its own.
  CBandWorkers coderThreads;
  CGifImageCoder coder;
  CMappedGifFrame mapped[2];
  auto writeFrame = [&](CMappedGifFrame *frame, int64_t number) {
    frameFile.bytes.clear();
    const GifFrameStatus status = coder.Write(*frame, coderThreads, frameFile);
    if (status != GifFrameStatus::ok) {
      error = std::string("frame ") + std::to_string(number + 1) + ": " + EncodeFailure(status);
      return false;
    }
    // The times a source filter stamps on the frames, as gifjoin's.
    const int64_t start = options.clock.Start(uint64_t(number));
    if (!writePending(start)) return false;
    std::swap(pending.bytes, frameFile.bytes);
    pendingStart = start;
    pendingNumber = number + 1;
    havePending = true;
    ++written;
    return true;
  };
  CPipelineStage<CMappedGifFrame> writing(writeFrame);
  // Frame number is mapped while the next one is read; a mapped frame is
  // free again once the one after it is handed to the writing.
  std::string mapError;
  int64_t shrankInto = -1;  // the frame the input shrank into while it was used
  int filling = 0;
  auto mapFrame = [&](const uint8_t *frame, int64_t number) {
    if (scaled) scaler.Scale(frame, ptrdiff_t(options.width) * 4, scaledFrame.data());
    CMappedGifFrame &into = mapped[filling];
    // The input's frames are kept until the next one is mapped (below);
    // the scaled frame is overwritten by the next.
    const GifFrameStatus status =
        scaled ? encoder.MapFrame(scaledFrame.data(), ptrdiff_t(width) * 4, width, height, into)
               : encoder.MapFrame(frame, ptrdiff_t(width) * 4, width, height, into, 0, GifSourceLife::untilNextFrame);
    if (!input.Whole(frame)) {
      shrankInto = number;
      return false;
    }
    if (status != GifFrameStatus::ok) {
      mapError = std::string("frame ") + std::to_string(number + 1) + ": " + EncodeFailure(status);
      return false;
    }
    filling = 1 - filling;
    return writing.Submit(&into, number);
  };
  CFramePipeline pipeline(mapFrame);
  ProgressReporter progress(stderr, ProgressReporter::ModeFor(stderr, options.quiet), kTool);
  const double totalSeconds = options.clock.Seconds(uint64_t(input.TotalFrames()));
  int64_t frames = 0;
  // The frame handed over, and the one before it, which the encoder reads
  // until the next is mapped: released once the one after is handed over
  // (the one handed before it is mapped by then).
  const uint8_t *worked = nullptr, *before = nullptr;
  for (const uint8_t *frame; !InterruptingSignal() && (frame = input.Take());) {
    const int64_t start = options.clock.Start(uint64_t(frames)), stop = options.clock.Start(uint64_t(frames) + 1);
    if (showTimes.Classify(start, false) == CFrameShowTimes::Arrival::leftOut) {
      showTimes.LeaveOut(stop);
    } else {
      showTimes.Hold(start, stop);
      if (!pipeline.Submit(frame, frames)) {
        input.Release(frame);
        break;
      }
      std::swap(before, worked);
      std::swap(worked, frame);  // frame: the one before the one before
    }
    input.Release(frame);
    ++frames;
    progress.Update({frames, options.clock.Seconds(uint64_t(frames)), totalSeconds});
  }
  pipeline.Finish();
  writing.Finish();
  input.Release(worked);
  input.Release(before);
  if (error.empty()) error = mapError;  // the writing's failure came first
  // The last frame kept lasts until the frame the input shrank into
  // would have started.
  const bool shrank = shrankInto >= 0;
  const int64_t end = shrank ? options.clock.Start(uint64_t(shrankInto)) : showTimes.HeldEnd();
  if (error.empty() && !outputFailed) writePending(end);
  if (outputFailed) return kExitFailed;
  progress.Finish();
  const int signal = InterruptingSignal();
  if (!error.empty()) {
    std::fprintf(stderr, "gifenc: %s\n", error.c_str());
    return kExitFailed;
  }
  // A signal cuts a read short: that is no fault of the input. An input
  // that fails or ends inside a frame keeps the whole frames before.
  // A file that shrinks while it is read failed to be read, whatever
  // the reader found after that.
  const std::string readError =
      shrank ? "the input shrank while it was read, inside frame " + std::to_string(shrankInto + 1) +
                   ", which is left out with the frames after it"
             : signal ? std::string() : input.Error();
  if (!readError.empty()) std::fprintf(stderr, "gifenc: %s\n", readError.c_str());
  if (!signal && !shrank && !input.CutShort().empty())
    std::fprintf(stderr, "gifenc: %s\n", input.CutShort().c_str());
  if (written == 0) {
    if (signal) {
      std::fprintf(stderr, "gifenc: interrupted before the first frame; %s is left as it was\n",
                   output.Name().c_str());
      return kExitSignalBase + signal;
    }
    std::fprintf(stderr, "gifenc: there was no frame to write; %s not written\n", output.Name().c_str());
    return kExitFailed;
  }
  stream.SetSize(0);
  writer.Finish(stream);
  if (!output.Write(stream.Data(), stream.Size()) || !output.Commit()) return kExitFailed;
  std::fprintf(stderr, "gifenc: %s%lld %s of %dx%d at %g fps written to %s\n", signal ? "interrupted: " : "",
               static_cast<long long>(written), written == 1 ? "frame" : "frames", width, height,
               options.clock.FramesPerSecond(), output.Name().c_str());
  if (signal) return kExitSignalBase + signal;
  return readError.empty() ? kExitDone : kExitFailed;
}
