// The quantiser's choices measured against each other on one clip of raw
// BGRA frames: how long a look-ahead, how many k-means rounds, entries kept
// back for late colours, and the final means. For each: PSNR against the
// source (as ffmpeg's psnr filter averages it), the time to choose the
// palette, the mapping time per frame, and the frames the look-ahead
// holds. "whole clip" learns every frame before mapping any: what a second
// pass over a temporary copy of the clip would reach.
//
//   flc_palette_choices INPUT.bgra WIDTH HEIGHT
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "palette/ClipPaletteQuantizer.h"

namespace {

struct Choice {
  const char *name;
  int lookAhead;  // frames; 0: the whole clip
  PaletteOptions options;
};

PaletteOptions Options(int rounds, int reserved) {
  PaletteOptions options;
  options.rounds = rounds;
  options.reserved = reserved;
  return options;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Squared error per pixel channel of mapping `bgra` to `indices` with
// `palette`.
double SquaredError(const uint8_t *bgra, const uint8_t *indices, size_t pixels, const RgbPalette &palette) {
  double sum = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t *rgb = palette.rgb[indices[i]];
    for (int c = 0; c < 3; ++c) {
      double d = double(bgra[i * 4 + 2 - c]) - rgb[c];
      sum += d * d;
    }
  }
  return sum;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s INPUT.bgra WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  const size_t pixels = size_t(width) * size_t(height), frameBytes = pixels * 4;
  if (width <= 0 || height <= 0) return 2;
  const Choice choices[] = {
      {"look-ahead 1 frame", 1, Options(8, 8)},
      {"look-ahead 3 frames", 3, Options(8, 8)},
      {"look-ahead 10 frames (exporter, 640x480)", 10, Options(8, 8)},
      {"look-ahead 25 frames", 25, Options(8, 8)},
      {"whole clip (second pass)", 0, Options(8, 0)},
      {"10 frames, median cut only", 10, Options(0, 8)},
      {"10 frames, 4 rounds", 10, Options(4, 8)},
      {"10 frames, 16 rounds", 10, Options(16, 8)},
      {"10 frames, nothing kept back", 10, Options(8, 0)},
      {"10 frames, 32 kept back", 10, Options(8, 32)},
  };
  std::printf("%-42s %9s %9s %10s %10s %8s\n", "choice", "PSNR", "(chosen)", "choose ms", "map ms/fr", "held MB");
  std::vector<uint8_t> bgra(frameBytes), indices(pixels);
  for (const Choice &choice : choices) {
    FILE *input = std::fopen(argv[1], "rb");
    if (!input) return 1;
    CClipPaletteQuantizer quantizer(choice.options);
    int learnt = 0;
    double chooseMs = 0, mapMs = 0;  // choosing: learning and the first frame's settling
    while ((choice.lookAhead == 0 || learnt < choice.lookAhead) &&
           std::fread(bgra.data(), 1, frameBytes, input) == frameBytes) {
      auto before = std::chrono::steady_clock::now();
      quantizer.Learn(bgra.data(), size_t(width) * 4, width, height);
      chooseMs += Milliseconds(std::chrono::steady_clock::now() - before);
      ++learnt;
    }
    std::rewind(input);
    // The indices of every frame are kept to measure both palettes at the
    // end, the chosen one and the final means.
    std::vector<std::unique_ptr<uint8_t[]>> mapped;
    int frames = 0;
    while (std::fread(bgra.data(), 1, frameBytes, input) == frameBytes) {
      mapped.emplace_back(new uint8_t[pixels]);
      auto before = std::chrono::steady_clock::now();
      quantizer.Quantize(bgra.data(), size_t(width) * 4, width, height, mapped.back().get());
      double ms = Milliseconds(std::chrono::steady_clock::now() - before);
      (frames == 0 ? chooseMs : mapMs) += ms;
      ++frames;
    }
    std::rewind(input);
    double chosen = 0, final = 0;
    for (int f = 0; f < frames && std::fread(bgra.data(), 1, frameBytes, input) == frameBytes; ++f) {
      chosen += SquaredError(bgra.data(), mapped[size_t(f)].get(), pixels, quantizer.ChosenPalette());
      final += SquaredError(bgra.data(), mapped[size_t(f)].get(), pixels, quantizer.Palette());
    }
    std::fclose(input);
    double samples = double(frames) * double(pixels) * 3;
    auto psnr = [&](double error) { return 10 * std::log10(255.0 * 255.0 * samples / error); };
    std::printf("%-42s %6.2f dB %6.2f dB %10.1f %10.3f %8.1f\n", choice.name, psnr(final), psnr(chosen), chooseMs,
                frames > 1 ? mapMs / (frames - 1) : 0.0, double(learnt) * double(frameBytes) / (1 << 20));
  }
  return 0;
}
