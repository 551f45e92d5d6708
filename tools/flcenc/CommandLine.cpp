#include "tools/flcenc/CommandLine.h"

#include "tools/common/CommandLineValues.h"

const char *const kFlcencUsage =
    "usage: flcenc -s WxH -r FPS [-q PERCENT] [--audio FILE.wav] -o OUT.flc [INPUT|-]\n"
    "  Reads raw top-down BGRA frames of W x H pixels (as ffmpeg -f rawvideo -pix_fmt bgra\n"
    "  writes them) from INPUT or standard input and writes an FLC animation.\n"
    "  -r FPS     frames per second: 25, 29.97 or 30000/1001\n"
    "  -q PERCENT quality, 0 to 100 (default 100)\n"
    "  --audio    a PCM WAV file, passed through the export beside the video\n";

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
      if (!ParseFrameSize(argv[++i], &options->width, &options->height)) {
        *error = std::string("bad frame size '") + argv[i] + "' (WxH, width 1 to 8191, height 1 to 65535)";
        return false;
      }
    } else if (argument == "-r") {
      if (!ParseFrameRate(argv[++i], &options->framesPerSecond)) {
        *error = std::string("bad frame rate '") + argv[i] + "' (0.01 to 1000, e.g. 25 or 30000/1001)";
        return false;
      }
    } else if (argument == "-q") {
      long quality;
      if (!ParseWholeNumber(argv[++i], &quality) || quality < 0 || quality > 100) {
        *error = std::string("bad quality '") + argv[i] + "' (0 to 100)";
        return false;
      }
      options->quality = static_cast<int32_t>(quality);
    } else if (argument == "-o") {
      options->outputPath = argv[++i];
    } else if (argument == "--audio") {
      options->audioPath = argv[++i];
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
