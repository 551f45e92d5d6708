/*
 * Turns gifenc's arguments into one GifencOptions, which joins the raw video options and the GIF
 * encoder's options. Each argument goes to one of three takers: the loop flag here, the encoder's
 * options through TakeEncoderOption, and whatever is left to the raw video parser. They share the
 * index, which a taker moves on when it uses up a value, and the message, which the one that
 * refuses fills in.
 */
#include "tools/gifenc/CommandLine.h"

// Plain text, not derived from the parsers: a changed range or default has to be changed here as
// well.
const char *const kGifencUsage =
    "usage: gifenc -s WxH -r FPS [--loop] [-q PERCENT] [--width W] [--height H] [--fps-max FPS]\n"
    "              [--dither none|ordered|diffusion] [--quiet] -o OUT.gif [INPUT|-]\n"
    "  Reads raw top-down BGRA frames of W x H pixels (as ffmpeg -f rawvideo -pix_fmt bgra\n"
    "  writes them) from INPUT or standard input and writes an animated GIF.\n"
    "  -r FPS      frames per second: 25, 29.97 or 30000/1001\n"
    "  --loop      the animation repeats forever\n"
    "  -q PERCENT  quality, 0 to 100 (default 100, every change written); 85 to 99\n"
    "              keep more of the picture in somewhat larger files, still areas\n"
    "              redrawn closer to their source over the frames after the first;\n"
    "              lower leaves colours close to what is already shown alone, for\n"
    "              smaller files\n"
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

// One of the frame encoder's options, with its value after it.
bool TakeEncoderOption(int argc, const char *const *argv, int *i, GifencOptions *options, std::string *error) {
  // Copied before the index moves, as both the message and the encoder's parser need the option's
  // name.
  const std::string option = argv[*i];
  if (*i + 1 >= argc) {
    *error = option + " needs a value";
    return false;
  }
  // Leaves the caller's index on the value, and the loop's own increment then passes it. With
  // "--width 320 -r 25" the index goes from 1 to 2 here, and the loop goes on at 3 with "-r".
  return TakeGifEncoderOption(option, argv[++*i], options, error);
}

}  // namespace

bool ParseCommandLine(int argc, const char *const *argv, GifencOptions *options, std::string *error) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    bool taken;
    // Sets the option and marks the argument as taken in one assignment; this flag has no value to
    // step over.
    if (argument == "--loop")
      taken = options->loop = true;
    else if (IsGifEncoderOption(argument))
      taken = TakeEncoderOption(argc, argv, &i, options, error);
    else
      taken = TakeRawVideoOption(argc, argv, &i, options, error) == RawVideoOption::taken;
    // Stops at the first refusal, so a later argument cannot overwrite its message.
    if (!taken) return false;
  }
  // Runs once all arguments are in, because their order is free; "OUT.gif" is the output's name
  // for the message.
  return HasRequiredRawVideoOptions(*options, "OUT.gif", error);
}
