// gifenc's command line: gifenc -s WxH -r FPS [--loop] [-q PERCENT]
// -o OUT.gif [INPUT|-]
#pragma once
#include <cstdint>
#include <string>

struct GifencOptions {
  uint16_t width = 0;
  uint16_t height = 0;
  double framesPerSecond = 0;
  bool loop = false;
  int32_t quality = 100;
  std::string outputPath;
  std::string inputPath = "-";  // "-": standard input
};

extern const char *const kGifencUsage;

// False with a message for the user when the arguments are not usable.
bool ParseCommandLine(int argc, const char *const *argv, GifencOptions *options, std::string *error);
