/*
 * Turns flcenc's arguments into one FlcencOptions. The loop handles the audio path and the data
 * rate itself and passes every other argument to the parser for raw video options, which fills the
 * base part of the same object. The first bad argument ends the parse with a message, and options
 * set before it stay set.
 */
#include "tools/flcenc/CommandLine.h"


const char *const kFlcencUsage =
    "usage: flcenc -s WxH -r FPS [-q PERCENT] [-b BITS_PER_SECOND] [--audio FILE.wav] [--quiet] -o OUT.flc [INPUT|-]\n"
    "  Reads raw top-down BGRA frames of W x H pixels (as ffmpeg -f rawvideo -pix_fmt bgra\n"
    "  writes them) from INPUT or standard input and writes an FLC animation.\n"
    "  -r FPS      frames per second: 25, 29.97 or 30000/1001\n"
    "  -q PERCENT  quality, 0 to 100 (default 100): below 100, pixels close to what is\n"
    "              on screen keep it, which makes noisy video much smaller\n"
    "  -b BITS     video data rate in bits per second (default 0: no limit); every\n"
    "              second of the file after the first frame keeps to it\n"
    "  --audio     a PCM WAV file, passed through the export beside the video (FLC keeps no sound)\n"
    "  --quiet     no progress\n"
    "  -o OUT.flc  the output; - for standard output\n"
    "  -h, --help  this text;  --version  the version\n";

bool ParseCommandLine(int argc, const char *const *argv, FlcencOptions *options, std::string *error) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Checked before either branch steps to the next argument, so argv[++i] below stays inside the
    // array.
    if ((argument == "--audio" || argument == "-b") && i + 1 >= argc) {
      *error = argument + " needs a value";
      return false;
    }
    if (argument == "--audio") {
      options->audioPath = argv[++i];
    } else if (argument == "-b") {
      long rate;
      // The upper bound keeps the cast to int32_t exact where long has 64 bits. The index has
      // already moved, so the message quotes the value and not "-b".
      if (!ParseWholeNumber(argv[++i], &rate) || rate < 0 || rate > 2147483647L) {
        *error = std::string("bad data rate '") + argv[i] + "' (bits per second, 0 to 2147483647)";
        return false;
      }
      options->bitsPerSecond = static_cast<int32_t>(rate);
    } else if (TakeRawVideoOption(argc, argv, &i, options, error) != RawVideoOption::taken) {
      return false;
    }
  }
  // Options may come in any order, so missing ones can only be told after the last argument.
  return HasRequiredRawVideoOptions(*options, "OUT.flc", error);
}
