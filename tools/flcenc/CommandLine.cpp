#include "tools/flcenc/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

namespace {

bool ParseWhole(const char *text, long *value) {
  if (!text || !*text) return false;
  char *end = nullptr;
  errno = 0;
  *value = std::strtol(text, &end, 10);
  return errno == 0 && *end == 0;
}

bool ParseSize(const std::string &text, FlcencOptions *options) {
  const size_t x = text.find_first_of("xX");
  long width, height;
  if (x == std::string::npos || !ParseWhole(text.substr(0, x).c_str(), &width) ||
      !ParseWhole(text.substr(x + 1).c_str(), &height))
    return false;
  // The width must keep a row of 32-bit pixels within 32767 bytes.
  if (width < 1 || width > 8191 || height < 1 || height > 65535) return false;
  options->width = static_cast<uint16_t>(width);
  options->height = static_cast<uint16_t>(height);
  return true;
}

bool ParseRate(const std::string &text, double *rate) {
  const size_t slash = text.find('/');
  const std::string numerator = text.substr(0, slash);
  char *end = nullptr;
  double value = std::strtod(numerator.c_str(), &end);
  if (numerator.empty() || *end != 0) return false;
  if (slash != std::string::npos) {
    const std::string denominator = text.substr(slash + 1);
    const double divisor = std::strtod(denominator.c_str(), &end);
    if (denominator.empty() || *end != 0 || !(divisor > 0)) return false;
    value /= divisor;
  }
  if (!std::isfinite(value) || value < 0.01 || value > 1000) return false;
  *rate = value;
  return true;
}

}  // namespace

bool ParseCommandLine(int argc, const char *const *argv, FlcencOptions *options, std::string *error) {
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool takesValue = argument == "-s" || argument == "-r" || argument == "-q" || argument == "-o" ||
                            argument == "--audio";
    if (takesValue && i + 1 >= argc) {
      *error = argument + " needs a value";
      return false;
    }
    if (argument == "-s") {
      if (!ParseSize(argv[++i], options)) {
        *error = std::string("bad frame size '") + argv[i] + "' (WxH, width 1 to 8191, height 1 to 65535)";
        return false;
      }
    } else if (argument == "-r") {
      if (!ParseRate(argv[++i], &options->framesPerSecond)) {
        *error = std::string("bad frame rate '") + argv[i] + "' (0.01 to 1000, e.g. 25 or 30000/1001)";
        return false;
      }
    } else if (argument == "-q") {
      long quality;
      if (!ParseWhole(argv[++i], &quality) || quality < 0 || quality > 100) {
        *error = std::string("bad quality '") + argv[i] + "' (0 to 100)";
        return false;
      }
      options->quality = static_cast<int32_t>(quality);
    } else if (argument == "-o") {
      options->outputPath = argv[++i];
    } else if (argument == "--audio") {
      options->audioPath = argv[++i];
    } else if (argument == "--quiet") {
      options->quiet = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      *error = "unknown option " + argument;
      return false;
    } else if (haveInput) {
      *error = "more than one input";
      return false;
    } else {
      options->inputPath = argument;
      haveInput = true;
    }
  }
  if (options->width == 0) *error = "the frame size (-s WxH) is missing";
  else if (options->framesPerSecond == 0) *error = "the frame rate (-r FPS) is missing";
  else if (options->outputPath.empty()) *error = "the output file (-o OUT.flc) is missing";
  return error->empty();
}
