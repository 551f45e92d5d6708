#include "tools/gifenc/CommandLine.h"

const char *const kGifencUsage =
    "usage: gifenc -s WxH -r FPS [--loop] [-q PERCENT] [--width W] [--height H] [--fps-max FPS]\n"
    "              [--dither none|ordered|diffusion] [--quiet] -o OUT.gif [INPUT|-]\n"
    "  Reads raw top-down BGRA frames of W x H pixels (as ffmpeg -f rawvideo -pix_fmt bgra\n"
    "  writes them) from INPUT or standard input and writes an animated GIF.\n"
    "  -r FPS      frames per second: 25, 29.97 or 30000/1001\n"
    "  --loop      the animation repeats forever\n"
    "  -q PERCENT  quality, 0 to 100 (default 100); lower leaves colours close to\n"
    "              what is already shown alone, for smaller files of noisy video\n"
    "  --width W, --height H\n"
    "              the GIF's size (1 to 65535), the frames scaled by area averaging;\n"
    "              one of them alone keeps the aspect\n"
    "  --fps-max FPS\n"
    "              at most FPS frames a second (as -r), frames dropped evenly and\n"
    "              the length kept (above 50 they are anyway: no frame lasts\n"
    "              under 2 hundredths)\n"
    "  --dither none|ordered|diffusion\n"
    "              colours between palette entries shown as a fixed pattern of them\n"
    "              (ordered) or with each pixel's error passed on to the next\n"
    "              (diffusion); still areas keep their pixels; default none\n"
    "  --quiet     no progress\n"
    "  -o OUT.gif  the output; - for standard output\n"
    "  -h, --help  this text;  --version  the version\n";

namespace {

// --width or --height: its value, 1 to 65535.
bool TakeSide(int argc, const char *const *argv, int *i, int *side, std::string *error) {
  const std::string option = argv[*i];
  long value;
  if (*i + 1 >= argc) {
    *error = option + " needs a value";
    return false;
  }
  if (!ParseWholeNumber(argv[++*i], &value) || value < 1 || value > 65535) {
    *error = "bad " + option + " '" + argv[*i] + "' (1 to 65535)";
    return false;
  }
  *side = int(value);
  return true;
}

bool TakeCap(int argc, const char *const *argv, int *i, GifencOptions *options, std::string *error) {
  if (*i + 1 >= argc) {
    *error = "--fps-max needs a value";
    return false;
  }
  if (!CFrameClock::FromRate(argv[++*i], &options->cap)) {
    *error = std::string("bad --fps-max '") + argv[*i] + "' (" + CFrameClock::kRateForms + ")";
    return false;
  }
  options->capRate = true;
  return true;
}

bool TakeDither(int argc, const char *const *argv, int *i, GifDither *dither, std::string *error) {
  if (*i + 1 >= argc) {
    *error = "--dither needs a value";
    return false;
  }
  const std::string form = argv[++*i];
  if (form == "none")
    *dither = GifDither::none;
  else if (form == "ordered")
    *dither = GifDither::ordered;
  else if (form == "diffusion")
    *dither = GifDither::diffusion;
  else {
    *error = "bad --dither '" + form + "' (none, ordered or diffusion)";
    return false;
  }
  return true;
}

}  // namespace

bool ParseCommandLine(int argc, const char *const *argv, GifencOptions *options, std::string *error) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    bool taken;
    if (argument == "--loop")
      taken = options->loop = true;
    else if (argument == "--width")
      taken = TakeSide(argc, argv, &i, &options->outputWidth, error);
    else if (argument == "--height")
      taken = TakeSide(argc, argv, &i, &options->outputHeight, error);
    else if (argument == "--fps-max")
      taken = TakeCap(argc, argv, &i, options, error);
    else if (argument == "--dither")
      taken = TakeDither(argc, argv, &i, &options->dither, error);
    else
      taken = TakeRawVideoOption(argc, argv, &i, options, error) == RawVideoOption::taken;
    if (!taken) return false;
  }
  return HasRequiredRawVideoOptions(*options, "OUT.gif", error);
}
