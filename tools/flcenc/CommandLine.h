// flcenc's command line: flcenc -s WxH -r FPS [-q PERCENT] [-b BITS_PER_SECOND]
// [--audio FILE.wav] [--quiet] -o OUT.flc [INPUT|-]
#pragma once
#include <string>

#include "tools/common/RawVideoCommandLine.h"

struct FlcencOptions : RawVideoOptions {
  std::string audioPath;      // empty: no audio
  int32_t bitsPerSecond = 0;  // the video data rate; 0: no limit
};

extern const char *const kFlcencUsage;

// False with a message for the user when the arguments are not usable.
bool ParseCommandLine(int argc, const char *const *argv, FlcencOptions *options, std::string *error);
