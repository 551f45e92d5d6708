// gifenc: raw top-down BGRA frames through the GIF frame encoder, one GIF
// file per frame, joined by the mux's writer into one animated GIF, with
// the sample times a filter graph would give the frames.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gifencoder/GifFrameEncoder.h"
#include "gifmux/AnimatedGifWriter.h"
#include "support/ByteBuffer.h"
#include "support/MemoryByteSink.h"
#include "tools/common/RawFrameReader.h"
#include "tools/gifenc/CommandLine.h"

namespace {

const int kExitFailed = 1;
const int kExitUsage = 2;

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

// The output file, created with the first frame's bytes, so that a run
// without frames leaves none.
class COutput {
 public:
  explicit COutput(const std::string &outputPath) : path(outputPath) {}
  ~COutput() {
    if (file) std::fclose(file);
  }
  bool Write(const ByteBuffer &bytes) {
    if (!file) file = std::fopen(path.c_str(), "wb");
    return file && std::fwrite(bytes.Data(), 1, bytes.Size(), file) == bytes.Size();
  }
  bool Close() {
    std::FILE *closing = file;
    file = nullptr;
    return closing && std::fclose(closing) == 0;
  }

 private:
  std::string path;
  std::FILE *file = nullptr;
};

// A frame's start in 100 ns units, as a source filter stamps it.
int64_t SampleTime(int64_t frame, double framesPerSecond) {
  return std::llround(double(frame) * 1e7 / framesPerSecond);
}

}  // namespace

int main(int argc, char **argv) {
  GifencOptions options;
  std::string error;
  if (argc <= 1) {
    std::fputs(kGifencUsage, stderr);
    return kExitUsage;
  }
  if (!ParseCommandLine(argc, argv, &options, &error)) {
    std::fprintf(stderr, "gifenc: %s\n%s", error.c_str(), kGifencUsage);
    return kExitUsage;
  }
  const size_t frameBytes = size_t(options.width) * options.height * 4;
  CRawFrameReader input(frameBytes);
  if (!input.Open(options.inputPath)) {
    std::fprintf(stderr, "gifenc: %s\n", input.Error().c_str());
    return kExitFailed;
  }

  CGifFrameEncoder encoder;
  GifFrameSettings settings;
  settings.quality = options.quality;
  encoder.SetSettings(settings);
  CAnimatedGifWriter writer;
  writer.SetLoop(options.loop);
  COutput output(options.outputPath);
  CMemoryByteSink frameFile;
  ByteBuffer stream;

  std::vector<uint8_t> frame(frameBytes);
  const auto begin = std::chrono::steady_clock::now();
  auto lastReport = begin;
  int64_t frames = 0;
  while (input.Next(frame.data())) {
    frameFile.bytes.clear();
    const GifFrameStatus status =
        encoder.EncodeFrame(frame.data(), ptrdiff_t(options.width) * 4, options.width, options.height, frameFile);
    if (status != GifFrameStatus::ok) {
      error = std::string("frame ") + std::to_string(frames + 1) + ": " + EncodeFailure(status);
      break;
    }
    const int64_t start = SampleTime(frames, options.framesPerSecond);
    const int64_t stop = SampleTime(frames + 1, options.framesPerSecond);
    if (!writer.AddFrame(frameFile.bytes.data(), uint32_t(frameFile.bytes.size()), stream, start, stop)) {
      error = std::string("frame ") + std::to_string(frames + 1) + ": out of memory";
      break;
    }
    if (!output.Write(stream)) {
      error = "cannot write " + options.outputPath + ": " + std::strerror(errno);
      break;
    }
    ++frames;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastReport >= std::chrono::seconds(1)) {
      lastReport = now;
      std::fprintf(stderr, "gifenc: %lld frames (%.1f s of video) in %.1f s\n", static_cast<long long>(frames),
                   double(frames) / options.framesPerSecond, std::chrono::duration<double>(now - begin).count());
    }
  }
  if (error.empty()) error = input.Error();
  if (error.empty() && frames == 0) error = "there was no frame to write; " + options.outputPath + " not written";
  if (error.empty()) {
    stream.SetSize(0);
    writer.Finish(stream);
    if (!output.Write(stream) || !output.Close())
      error = "cannot write " + options.outputPath + ": " + std::strerror(errno);
  }
  if (!error.empty()) {
    std::fprintf(stderr, "gifenc: %s\n", error.c_str());
    return kExitFailed;
  }
  std::fprintf(stderr, "gifenc: %lld frames of %ux%u at %g fps written to %s\n", static_cast<long long>(frames),
               options.width, options.height, options.framesPerSecond, options.outputPath.c_str());
  return 0;
}
