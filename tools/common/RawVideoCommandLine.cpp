/*
 * Parses the options the raw-video tools share, one argument per call, into a RawVideoOptions. The
 * caller's loop owns the index: TakeRawVideoOption moves it onto an option's value, and the loop
 * steps past that. Once all arguments are taken, HasRequiredRawVideoOptions checks that size, rate
 * and output were given.
 */
#include "tools/common/RawVideoCommandLine.h"

#include <cerrno>
#include <cstdlib>

bool ParseWholeNumber(const char *text, long *value) {
  if (!text || !*text) return false;
  char *end = nullptr;
  // strtol reports a number out of range only through errno, so an old value must not linger.
  errno = 0;
  *value = std::strtol(text, &end, 10);
  // Text without digits leaves end at its first character, so "abc" fails here just as "12x" does.
  return errno == 0 && *end == 0;
}

namespace {

bool ParseSize(const std::string &text, RawVideoOptions *options) {
  const size_t x = text.find_first_of("xX");
  long width, height;
  // Splits at the first x: "640x480" gives 640 and 480, while "640x480x3" fails because "480x3" is
  // not a number.
  if (x == std::string::npos || !ParseWholeNumber(text.substr(0, x).c_str(), &width) ||
      !ParseWholeNumber(text.substr(x + 1).c_str(), &height))
    return false;
  // The width must keep a row of 32-bit pixels within 32767 bytes.
  if (width < 1 || width > 8191 || height < 1 || height > 65535) return false;
  options->width = static_cast<uint16_t>(width);
  options->height = static_cast<uint16_t>(height);
  return true;
}

// The raw-video tools take rates from 0.01 to 1000 frames a second.
bool ParseRate(const char *text, CFrameClock *clock) {
  // Read into a local clock, so a refused rate leaves the caller's clock as it was.
  CFrameClock read;
  if (!CFrameClock::FromRate(text, &read)) return false;
  const double rate = read.FramesPerSecond();
  if (rate < 0.01 || rate > 1000) return false;
  *clock = read;
  return true;
}

}  // namespace

RawVideoOption TakeRawVideoOption(int argc, const char *const *argv, int *i, RawVideoOptions *options,
                                  std::string *error) {
  const std::string argument = argv[*i];
  const bool takesValue = argument == "-s" || argument == "-r" || argument == "-q" || argument == "-o";
  // Checked once here, so that each ++*i below stays inside argv. The value itself may begin with
  // a dash, as in "-o -".
  if (takesValue && *i + 1 >= argc) {
    *error = argument + " needs a value";
    return RawVideoOption::bad;
  }
  if (argument == "-s") {
    if (!ParseSize(argv[++*i], options)) {
      *error = std::string("bad frame size '") + argv[*i] + "' (WxH, width 1 to 8191, height 1 to 65535)";
      return RawVideoOption::bad;
    }
  } else if (argument == "-r") {
    if (!ParseRate(argv[++*i], &options->clock)) {
      *error = std::string("bad frame rate '") + argv[*i] + "' (0.01 to 1000, e.g. 25, 29.97 or 30000/1001)";
      return RawVideoOption::bad;
    }
    options->rateGiven = true;
  } else if (argument == "-q") {
    long quality;
    // *i has already moved when the message is built, so argv[*i] there is the refused value.
    if (!ParseWholeNumber(argv[++*i], &quality) || quality < 0 || quality > 100) {
      *error = std::string("bad quality '") + argv[*i] + "' (0 to 100)";
      return RawVideoOption::bad;
    }
    options->quality = static_cast<int32_t>(quality);
  } else if (argument == "--quiet") {
    options->quiet = true;
  } else if (argument == "-o") {
    options->outputPath = argv[++*i];
  } else if (argument.size() > 1 && argument[0] == '-') {
    *error = "unknown option " + argument;
    return RawVideoOption::unknown;
  } else if (options->inputNamed) {
    *error = "more than one input";
    return RawVideoOption::bad;
  } else {
    options->inputPath = argument;
    options->inputNamed = true;
  }
  return RawVideoOption::taken;
}

// error must be empty on entry, since the result is read from it. Width 0 can stand for a missing
// size because ParseSize refuses it. Only the first missing option is named.
bool HasRequiredRawVideoOptions(const RawVideoOptions &options, const char *outputForm, std::string *error) {
  if (options.width == 0) *error = "the frame size (-s WxH) is missing";
  else if (!options.rateGiven) *error = "the frame rate (-r FPS) is missing";
  else if (options.outputPath.empty()) *error = std::string("the output file (-o ") + outputForm + ") is missing";
  return error->empty();
}
