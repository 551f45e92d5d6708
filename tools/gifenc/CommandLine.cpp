#include "tools/gifenc/CommandLine.h"

const char *const kGifencUsage =
    "usage: gifenc -s WxH -r FPS [--loop] [-q PERCENT] [--quiet] -o OUT.gif [INPUT|-]\n"
    "  Reads raw top-down BGRA frames of W x H pixels (as ffmpeg -f rawvideo -pix_fmt bgra\n"
    "  writes them) from INPUT or standard input and writes an animated GIF.\n"
    "  -r FPS      frames per second: 25, 29.97 or 30000/1001\n"
    "  --loop      the animation repeats forever\n"
    "  -q PERCENT  quality, 0 to 100 (default 100); lower leaves colours close to\n"
    "              what is already shown alone, for smaller files of noisy video\n"
    "  --quiet     no progress\n"
    "  -o OUT.gif  the output; - for standard output\n"
    "  -h, --help  this text;  --version  the version\n";

bool ParseCommandLine(int argc, const char *const *argv, GifencOptions *options, std::string *error) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--loop")
      options->loop = true;
    else if (TakeRawVideoOption(argc, argv, &i, options, error) != RawVideoOption::taken)
      return false;
  }
  return HasRequiredRawVideoOptions(*options, "OUT.gif", error);
}
