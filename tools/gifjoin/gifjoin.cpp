// gifjoin: joins single-image GIF files into one animated GIF with the same
// writer, and so the same bytes, as the mux filter: frame i is a sample from
// i x MS to (i + 1) x MS milliseconds (MS = 1000 / the rate with --fps).
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gifmux/AnimatedGifWriter.h"
#include "support/ByteBuffer.h"
#include "support/FrameClock.h"
#include "tools/gifjoin/OutputFile.h"

namespace {

const char kUsage[] = "usage: gifjoin [--loop] [--delay MS | --fps N[/D]] -o OUT.gif FRAME.gif...\n";

struct Options {
  bool loop = false;
  CFrameClock clock;  // 100 ms frames unless told
  const char *output = nullptr;
  std::vector<const char *> frames;
};

bool ParseOptions(int argc, char **argv, Options &options) {
  bool onlyFrames = false;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (onlyFrames || arg[0] != '-' || !arg[1]) {
      options.frames.push_back(arg);
    } else if (!std::strcmp(arg, "--")) {
      onlyFrames = true;
    } else if (!std::strcmp(arg, "--loop")) {
      options.loop = true;
    } else if (!std::strcmp(arg, "--delay") && i + 1 < argc) {
      if (!CFrameClock::FromMilliseconds(argv[++i], &options.clock)) {
        std::fprintf(stderr, "gifjoin: --delay takes milliseconds from 0 to 3600000 (up to 4 decimals), not '%s'\n",
                     argv[i]);
        return false;
      }
    } else if (!std::strcmp(arg, "--fps") && i + 1 < argc) {
      if (!CFrameClock::FromRate(argv[++i], &options.clock)) {
        std::fprintf(stderr,
                     "gifjoin: --fps takes frames a second as N or N/D (whole numbers up to 1000000), not '%s'\n",
                     argv[i]);
        return false;
      }
    } else if (!std::strcmp(arg, "-o") && i + 1 < argc) {
      options.output = argv[++i];
    } else {
      std::fprintf(stderr, "gifjoin: unknown or incomplete option '%s'\n", arg);
      return false;
    }
  }
  if (!options.output || options.frames.empty()) {
    std::fprintf(stderr, "gifjoin: %s\n", !options.output ? "no output file (-o)" : "no frames");
    return false;
  }
  return true;
}

// Reads the whole file into bytes (reusing its storage); false with a
// message on stderr when it cannot.
bool ReadFile(const char *path, ByteBuffer &bytes) {
  FILE *f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "gifjoin: cannot read %s: %s\n", path, std::strerror(errno));
    return false;
  }
  bytes.SetSize(0);
  bool ok = true;
  uint8_t chunk[65536];
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    if (n > 0 && bytes.Append(chunk, uint32_t(n)) != n) {
      std::fprintf(stderr, "gifjoin: %s is too large\n", path);
      ok = false;
      break;
    }
    if (n < sizeof chunk) {
      if (std::ferror(f)) {
        std::fprintf(stderr, "gifjoin: cannot read %s: %s\n", path, std::strerror(errno));
        ok = false;
      }
      break;
    }
  }
  std::fclose(f);
  return ok;
}

} // namespace

int main(int argc, char **argv) {
  Options options;
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  OutputFile output(options.output);
  if (!output.Open())
    return 1;

  CAnimatedGifWriter writer;
  writer.SetLoop(options.loop);
  ByteBuffer input, frame;
  size_t written = 0;
  for (size_t i = 0; i < options.frames.size(); ++i) {
    if (!ReadFile(options.frames[i], input))
      return 1;
    // The times of the sample the filter would get, in 100 ns units.
    if (!writer.AddFrame(input.Data(), input.Size(), frame, options.clock.Start(i), options.clock.Start(i + 1))) {
      std::fprintf(stderr, "gifjoin: skipped frame %zu (%s): not a GIF file with a complete image\n", i + 1,
                   options.frames[i]);
      continue;
    }
    if (!output.Write(frame))
      return 1;
    ++written;
  }
  if (written == 0) {
    std::fprintf(stderr, "gifjoin: no usable frame; %s not written\n", options.output);
    return 1;
  }
  frame.SetSize(0);
  writer.Finish(frame);
  return output.Write(frame) && output.Commit() ? 0 : 1;
}
