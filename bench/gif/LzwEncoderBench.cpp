// The LZW coder alone over the images of a GIF that gifenc wrote (its
// indices decoded again), each image coded in parts of whole rows as the
// encoder codes it: how long coding takes a clip, apart from the mapping.
//   lzw_encoder_bench CLIP.gif [FRAMES] [--benchmark_...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "gifencoder/BandWorkers.h"
#include "gifencoder/LzwEncoder.h"
#include "tests/gifencoder/LzwTestDecoder.h"

namespace {

struct Image {
  int width = 0, height = 0, minCodeSize = 0;
  std::vector<uint8_t> indices;
};

// The images of a GIF file, at most most of them; empty when it is not one.
std::vector<Image> ReadImages(const std::vector<uint8_t> &gif, size_t most) {
  std::vector<Image> images;
  auto tableBytes = [](uint8_t flags) { return flags & 0x80 ? size_t(3) << ((flags & 7) + 1) : size_t(0); };
  if (gif.size() < 13) return images;
  size_t at = 13 + tableBytes(gif[10]);
  auto skipBlocks = [&](std::vector<uint8_t> *data) {
    while (at < gif.size() && gif[at] != 0) {
      const size_t n = gif[at++];
      if (data && at + n <= gif.size()) data->insert(data->end(), gif.begin() + long(at), gif.begin() + long(at + n));
      at += n;
    }
    ++at;
  };
  while (at < gif.size() && images.size() < most) {
    const uint8_t kind = gif[at++];
    if (kind == 0x21) {
      ++at;
      skipBlocks(nullptr);
    } else if (kind == 0x2C && at + 10 <= gif.size()) {
      Image image;
      image.width = gif[at + 4] | gif[at + 5] << 8;
      image.height = gif[at + 6] | gif[at + 7] << 8;
      at += 9 + tableBytes(gif[at + 8]);
      image.minCodeSize = gif[at++];
      std::vector<uint8_t> data;
      skipBlocks(&data);
      LzwDecoded decoded = LzwDecode(data.data(), data.size(), image.minCodeSize);
      if (!decoded.ok) return {};
      image.indices = std::move(decoded.indices);
      images.push_back(std::move(image));
    } else {
      break;
    }
  }
  return images;
}

// As the encoder splits a rectangle: parts of at least 131072 indices.
int Parts(const Image &image) {
  const int parts = image.width * image.height / 131072;
  return std::max(1, std::min({parts, image.height, CBandWorkers::kMostThreads * 2}));
}

void CodeClip(benchmark::State &state, const std::vector<Image> *images) {
  CLzwEncoder coder;
  CLzwEncoder::Part part;
  size_t indices = 0, bytes = 0;
  for (auto _ : state) {
    for (const Image &image : *images) {
      const int n = Parts(image);
      for (int p = 0; p < n; ++p) {
        const int first = CBandWorkers::PartStart(image.height, p, n);
        const int end = CBandWorkers::PartStart(image.height, p + 1, n);
        if (!coder.EncodePart(image.indices.data() + size_t(first) * size_t(image.width), size_t(image.width),
                              size_t(end - first), image.width, image.minCodeSize, part)) {
          state.SkipWithError("out of memory");
          return;
        }
        bytes += part.codes.Size();
      }
      indices += image.indices.size();
    }
  }
  state.counters["ns/index"] = benchmark::Counter(double(indices), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bits/index"] = double(bytes) * 8 / double(std::max<size_t>(1, indices));
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CLIP.gif [FRAMES] [--benchmark_...]\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<uint8_t> gif((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<Image> images = ReadImages(gif, argc > 2 ? size_t(std::atol(argv[2])) : 50);
  if (images.empty()) {
    std::fprintf(stderr, "%s: no GIF images could be read\n", argv[1]);
    return 1;
  }
  benchmark::RegisterBenchmark("PutCodes/clip", CodeClip, &images)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
