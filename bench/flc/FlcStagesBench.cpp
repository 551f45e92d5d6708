// The FLC exporter's per-frame stages on real clips, next to a memcpy of
// the same frame: palette mapping, the two picture coders, and a whole
// encoder frame. The clips are 640x480 frames of ffmpeg's testsrc2 and
// mandelbrot sources (made with ffmpeg at start); the palette is chosen as
// the exporter chooses it, from the first frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/ByteSink.h"
#include "palette/ClipPaletteQuantizer.h"
#include "platform/quicktime/flc/FlcChunkCoder.h"
#include "platform/quicktime/flc/FlcEncoder.h"

namespace {

// Each benchmark asks ClipOf for its clip, which LoadClip decodes and quantises on first use and
// then keeps for later runs. The timed loops cycle through the stored frames, so ffmpeg's work
// stays outside the timing. The palette benchmarks read the BGRA pixels, while the coder
// benchmarks read the indices mapped at loading. A null clip has already been reported as an
// error, and the benchmark must return before touching it.
constexpr int kWidth = 640, kHeight = 480, kFrames = 30, kLookAhead = 10;
// 640 * 480 * 4 = 1,228,800 bytes, rows without padding. LoadClip reads the pipe in units of this
// size.
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;
constexpr size_t kPictureBytes = size_t(kWidth) * kHeight;

struct Clip {
  std::vector<std::vector<uint8_t>> bgra;     // the source frames
  std::vector<std::vector<uint8_t>> indices;  // as the quantiser maps them
};

const Clip *LoadClip(const std::string &source) {
  // Returned pointers lead into this vector, and adding another clip may move the earlier ones, so
  // a pointer holds only until the next load. A failed load is not stored and is tried again on
  // the next call.
  static std::vector<std::pair<std::string, Clip>> clips;
  for (const auto &loaded : clips)
    if (loaded.first == source) return &loaded.second;
  // The size in this text must agree with kWidth and kHeight, or the reads below would cut the
  // stream at the wrong places.
  std::string command = "ffmpeg -v error -f lavfi -i " + source + "=s=640x480:r=25 -frames " +
                        std::to_string(kFrames) + " -f rawvideo -pix_fmt bgra -";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return nullptr;
  Clip clip;
  // Reused for every read, as push_back copies it. A short read ends the loop and its partial
  // frame is dropped.
  std::vector<uint8_t> frame(kFrameBytes);
  while (std::fread(frame.data(), 1, kFrameBytes, pipe) == kFrameBytes) clip.bgra.push_back(frame);
  pclose(pipe);
  // popen succeeds once a shell starts, even when ffmpeg is absent; that case shows up here as
  // zero frames.
  if (clip.bgra.size() != size_t(kFrames)) return nullptr;
  CClipPaletteQuantizer quantizer;
  // All ten look-ahead frames are learnt before the first Quantize, then one quantiser maps the
  // clip in order.
  for (int i = 0; i < kLookAhead; ++i) quantizer.Learn(clip.bgra[size_t(i)].data(), kWidth * 4, kWidth, kHeight);
  for (const auto &bgra : clip.bgra) {
    clip.indices.emplace_back(kPictureBytes);
    quantizer.Quantize(bgra.data(), kWidth * 4, kWidth, kHeight, clip.indices.back().data());
  }
  clips.emplace_back(source, std::move(clip));
  return &clips.back().second;
}

const Clip *ClipOf(benchmark::State &state) {
  const char *source = state.range(0) == 0 ? "testsrc2" : "mandelbrot";
  state.SetLabel(source);
  const Clip *clip = LoadClip(source);
  if (!clip) state.SkipWithError("ffmpeg could not make the clip");
  return clip;
}

class CCountingSink : public CByteSink {
 public:
  // The data is dropped and only its size kept. WriteAt adds nothing, so bytes is the sum of the
  // Write sizes alone.
  bool Write(const uint8_t *, size_t size) override {
    bytes += size;
    return true;
  }
  bool WriteAt(uint64_t, const uint8_t *, size_t) override { return true; }
  uint64_t bytes = 0;
};

// One iteration is one frame, so items per second reads as frames per second. It is called after
// the loop, when the iteration count is final.
void Frames(benchmark::State &state) { state.SetItemsProcessed(state.iterations()); }

void BM_MemcpyFrame(benchmark::State &state) {
  const Clip *clip = ClipOf(state);
  if (!clip) return;
  std::vector<uint8_t> copy(kFrameBytes);
  size_t k = 0;
  for (auto _ : state) {
    std::memcpy(copy.data(), clip->bgra[k++ % clip->bgra.size()].data(), kFrameBytes);
    benchmark::DoNotOptimize(copy.data());
    // Makes the compiler treat the copied bytes as read, so that it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  Frames(state);
}

// Mapping only: the palette is chosen before timing starts.
void BM_PaletteMapping(benchmark::State &state) {
  const Clip *clip = ClipOf(state);
  if (!clip) return;
  CClipPaletteQuantizer quantizer;
  std::vector<uint8_t> indices(kPictureBytes);
  for (int i = 0; i < kLookAhead; ++i) quantizer.Learn(clip->bgra[size_t(i)].data(), kWidth * 4, kWidth, kHeight);
  // The first Quantize after learning also settles the palette, so one untimed call keeps that
  // cost out of the loop.
  quantizer.Quantize(clip->bgra[0].data(), kWidth * 4, kWidth, kHeight, indices.data());
  size_t k = 0;
  for (auto _ : state) {
    quantizer.Quantize(clip->bgra[k++ % clip->bgra.size()].data(), kWidth * 4, kWidth, kHeight, indices.data());
    benchmark::DoNotOptimize(indices.data());
  }
  Frames(state);
}

// Choosing the palette from the look-ahead: paid once per file.
void BM_PaletteChoice(benchmark::State &state) {
  const Clip *clip = ClipOf(state);
  if (!clip) return;
  std::vector<uint8_t> indices(kPictureBytes);
  for (auto _ : state) {
    // A new quantiser each time, so that no iteration inherits a palette. The time includes
    // mapping frame 0, since that call settles the choice.
    CClipPaletteQuantizer quantizer;
    for (int i = 0; i < kLookAhead; ++i) quantizer.Learn(clip->bgra[size_t(i)].data(), kWidth * 4, kWidth, kHeight);
    quantizer.Quantize(clip->bgra[0].data(), kWidth * 4, kWidth, kHeight, indices.data());
    benchmark::DoNotOptimize(indices.data());
  }
}

void BM_DeltaFlc(benchmark::State &state) {
  const Clip *clip = ClipOf(state);
  if (!clip) return;
  std::vector<uint8_t> out(flc::ChunkBodyBound(kWidth, kHeight));
  size_t k = 0, bytes = 0;
  for (auto _ : state) {
    // Pairs each picture with the one before it: k = 0 gives (0, 1), k = 28 gives (28, 29), and k
    // = 29 returns to (0, 1). The last picture is never paired with the first, a jump the clip
    // itself doesn't contain.
    size_t i = 1 + k++ % (clip->indices.size() - 1), size = 0;
    flc::EncodeDeltaFlc(clip->indices[i - 1].data(), clip->indices[i].data(), kWidth, kHeight, out.data(), &size);
    bytes += size;
    benchmark::DoNotOptimize(out.data());
  }
  Frames(state);
  state.counters["bytes/frame"] = double(bytes) / double(state.iterations());
}

void BM_ByteRun(benchmark::State &state) {
  const Clip *clip = ClipOf(state);
  if (!clip) return;
  std::vector<uint8_t> out(flc::ChunkBodyBound(kWidth, kHeight));
  size_t k = 0, bytes = 0;
  for (auto _ : state) {
    // No earlier picture is needed here, so the cycle takes in all 30, picture 0 included.
    bytes += flc::EncodeByteRun(clip->indices[k++ % clip->indices.size()].data(), kWidth, kHeight, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  Frames(state);
  state.counters["bytes/frame"] = double(bytes) / double(state.iterations());
}

// A whole frame as the encoder writes it: the coders it tries and the copy
// it keeps.
void BM_EncoderFrame(benchmark::State &state) {
  const Clip *clip = ClipOf(state);
  if (!clip) return;
  RgbPalette palette;
  CCountingSink sink;
  CFlcEncoder encoder(sink);
  // One encoder serves all iterations, so its frame count grows with them, and picture 0 follows
  // picture 29 whenever the cycle wraps.
  encoder.Start(kWidth, kHeight);
  size_t k = 0;
  for (auto _ : state) {
    if (encoder.FrameCount() >= 60000) state.SkipWithError("frame limit");
    encoder.AddPicture(clip->indices[k++ % clip->indices.size()].data(), palette);
  }
  Frames(state);
  state.counters["bytes/frame"] = double(sink.bytes) / double(state.iterations());
}

}  // namespace

// Arg(0) selects testsrc2 and Arg(1) mandelbrot; ClipOf would take any other value as mandelbrot
// too.
BENCHMARK(BM_MemcpyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteMapping)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteChoice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaFlc)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncoderFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
