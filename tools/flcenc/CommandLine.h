// flcenc's command line: flcenc -s WxH -r FPS [-q PERCENT] [--audio FILE.wav]
// [--quiet] -o OUT.flc [INPUT|-]
#pragma once
#include <cstdint>
#include <string>

struct FlcencOptions {
  uint16_t width = 0;
  uint16_t height = 0;
  double framesPerSecond = 0;
  int32_t quality = 100;
  std::string audioPath;   // empty: no audio
  std::string outputPath;
  std::string inputPath = "-";  // "-": standard input
  bool quiet = false;
};

extern const char *const kFlcencUsage;

// False with a message for the user when the arguments are not usable.
bool ParseCommandLine(int argc, const char *const *argv, FlcencOptions *options, std::string *error);
