// The FLC encoding pieces alone, on synthetic 640x480 video: a gradient
// background, moving boxes and a band of fine detail, so that both the
// quantiser's cache and the delta coder meet real-looking work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/quicktime/flc/ClipPaletteQuantizer.h"
#include "platform/quicktime/flc/ByteSink.h"
#include "platform/quicktime/flc/FlcEncoder.h"

namespace {

// Clip builds the frames on first use and shares them between both benchmarks. BM_Quantize maps
// one frame per iteration. BM_Encode maps them all before timing, then codes the whole clip in
// each iteration, so its item count is multiplied by the number of pictures to stay in frames.
constexpr int kWidth = 640, kHeight = 480, kFrames = 50;

class CCountingSink : public CByteSink {
 public:
  bool Write(const uint8_t *, size_t size) override {
    bytes += size;
    return true;
  }
  bool WriteAt(uint64_t, const uint8_t *, size_t) override { return true; }
  uint64_t bytes = 0;
};

std::vector<uint8_t> Frame(int k) {
  std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t *p = &bgra[(size_t(y) * kWidth + x) * 4];
      p[0] = uint8_t(x * 255 / kWidth);
      p[1] = uint8_t(y * 255 / kHeight);
      p[2] = uint8_t((x + y) / 8);
      // Boxes of 64x48 repeat every 256 columns and 128 rows, moving 8 right and 3 down per frame.
      // The masks also wrap negative values: at k = 1, x = 0 gives -8 & 255 = 248, outside the
      // box.
      bool box = ((x - 8 * k) & 255) < 64 && ((y - 3 * k) & 127) < 48;
      // The grey changes with each frame and reaches 249 at k = 49; more than 56 frames would wrap
      // it past 255.
      if (box) p[0] = p[1] = p[2] = uint8_t(200 + k);
      // Comes after the box so that the detail shows through it. Squares make neighbours jump: at
      // k = 0, x = 15, 16, 17 give 225, 0, 33.
      if (y > 400 && y < 440) p[1] = uint8_t((x * x + k) & 0xFF);
      p[3] = 255;
    }
  }
  return bgra;
}

const std::vector<std::vector<uint8_t>> &Clip() {
  static const std::vector<std::vector<uint8_t>> clip = [] {
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < kFrames; ++k) frames.push_back(Frame(k));
    return frames;
  }();
  return clip;
}

void BM_Quantize(benchmark::State &state) {
  const auto &clip = Clip();
  std::vector<uint8_t> indices(size_t(kWidth) * kHeight);
  // Nothing is learnt beforehand, so whatever the first Quantize does to settle a palette is
  // timed.
  CClipPaletteQuantizer quantizer;
  size_t k = 0;
  for (auto _ : state) {
    quantizer.Quantize(clip[k++ % clip.size()].data(), kWidth * 4, kWidth, kHeight, indices.data());
    benchmark::DoNotOptimize(indices.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Quantize)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State &state) {
  const auto &clip = Clip();
  CClipPaletteQuantizer quantizer;
  std::vector<std::vector<uint8_t>> pictures;
  for (const auto &frame : clip) {
    pictures.emplace_back(size_t(kWidth) * kHeight);
    quantizer.Quantize(frame.data(), kWidth * 4, kWidth, kHeight, pictures.back().data());
  }
  uint64_t bytes = 0;
  for (auto _ : state) {
    CCountingSink sink;
    CFlcEncoder encoder(sink);
    encoder.Start(kWidth, kHeight);
    // The palette is read after all frames were mapped, so every picture gets the same final one.
    for (const auto &picture : pictures) encoder.AddPicture(picture.data(), quantizer.Palette());
    encoder.Finish(quantizer.Palette(), 40);
    // Overwritten, not summed: each iteration codes the same clip, so the counter divides by
    // pictures alone.
    bytes = sink.bytes;
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pictures.size()));
  state.counters["bytes/frame"] = double(bytes) / double(pictures.size());
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
