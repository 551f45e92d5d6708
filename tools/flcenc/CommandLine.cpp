#include "tools/flcenc/CommandLine.h"

const char *const kFlcencUsage =
    "usage: flcenc -s WxH -r FPS [-q PERCENT] [--audio FILE.wav] [--quiet] -o OUT.flc [INPUT|-]\n"
    "  Reads raw top-down BGRA frames of W x H pixels (as ffmpeg -f rawvideo -pix_fmt bgra\n"
    "  writes them) from INPUT or standard input and writes an FLC animation.\n"
    "  -r FPS      frames per second: 25, 29.97 or 30000/1001\n"
    "  -q PERCENT  quality, 0 to 100 (default 100)\n"
    "  --audio     a PCM WAV file, passed through the export beside the video (FLC keeps no sound)\n"
    "  --quiet     no progress\n"
    "  -o OUT.flc  the output; - for standard output\n"
    "  -h, --help  this text;  --version  the version\n";

bool ParseCommandLine(int argc, const char *const *argv, FlcencOptions *options, std::string *error) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--audio") {
      if (i + 1 >= argc) {
        *error = "--audio needs a value";
        return false;
      }
      options->audioPath = argv[++i];
    } else if (TakeRawVideoOption(argc, argv, &i, options, error) != RawVideoOption::taken) {
      return false;
    }
  }
  return HasRequiredRawVideoOptions(*options, "OUT.flc", error);
}
