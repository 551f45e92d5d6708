// The options every raw-video tool (flcenc, gifenc) takes, parsed one way:
// -s WxH, -r FPS, -q PERCENT, --quiet, -o OUT (- for standard output) and
// the input ("-" or none: standard input). A tool parses its own options first and hands each other
// argument to TakeRawVideoOption.
#pragma once
#include <cstdint>
#include <string>

#include "support/FrameClock.h"

struct RawVideoOptions {
  uint16_t width = 0;
  uint16_t height = 0;
  // The frames' times from -r, read as every tool reads a rate.
  CFrameClock clock;
  bool rateGiven = false;
  int32_t quality = 100;
  std::string outputPath;
  std::string inputPath = "-";  // "-": standard input
  bool inputNamed = false;
  bool quiet = false;  // no progress
};

enum class RawVideoOption {
  taken,     // argv[*i] (and its value) parsed; *i is at the last one used
  unknown,   // an option no raw-video tool knows
  bad        // *error says what is wrong with it
};

// A whole decimal number and nothing else; false when it is not one (or
// does not fit a long).
bool ParseWholeNumber(const char *text, long *value);

RawVideoOption TakeRawVideoOption(int argc, const char *const *argv, int *i, RawVideoOptions *options,
                                  std::string *error);

// False, with *error naming it, when a required option is missing;
// outputForm is what -o expects ("OUT.gif").
bool HasRequiredRawVideoOptions(const RawVideoOptions &options, const char *outputForm, std::string *error);
