// gifjoin: joins single-image GIF files into one animated GIF with the same
// writer, and so the same bytes, as the mux filter: frame i is a sample from
// i x MS to (i + 1) x MS milliseconds (MS = 1000 / the rate with --fps).
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gifmux/AnimatedGifWriter.h"
#include "support/ByteBuffer.h"
#include "support/FrameClock.h"
#include "tools/common/FrameList.h"
#include "tools/common/FrameNotes.h"
#include "tools/common/ProgressReporter.h"
#include "tools/common/ToolCommand.h"
#include "tools/common/Interruption.h"
#include "tools/common/OutputFile.h"

namespace {

const char kTool[] = "gifjoin";
const char kUsage[] =
    "usage: gifjoin [--loop] [--delay MS | --fps FPS] [--quiet] -o OUT.gif FRAME.gif...\n"
    "       gifjoin [--loop] [--delay MS | --fps FPS] [--quiet] -o OUT.gif --frames-from LIST\n"
    "  Joins single-image GIF files into one animated GIF.\n"
    "  --loop              loop the animation forever\n"
    "  --delay MS          each frame's time, in milliseconds (default 100; up to 4 decimals)\n"
    "  --fps FPS           frames a second instead: 25, 29.97 or 30000/1001\n"
    "  --frames-from LIST  the frame files, one a line, from LIST (- for standard input)\n"
    "  --quiet             no progress\n"
    "  -o OUT.gif          the output; - for standard output\n"
    "  -h, --help          this text;  --version  the version\n";

struct Options {
  bool loop = false;
  bool quiet = false;
  CFrameClock clock;  // 100 ms frames unless told
  std::string output;
  std::vector<std::string> frames;
};

// False with the reason in *error.
bool ParseOptions(int argc, char **argv, Options &options, std::string *error) {
  // Set by "--": whatever follows is a frame file, even with a leading dash.
  bool onlyFrames = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue = arg == "--delay" || arg == "--fps" || arg == "-o" || arg == "--frames-from";
    // Checked here once, so that the branches below can read argv[++i] without running past the
    // end. The value is taken as it stands: in "-o --loop" the output is named --loop.
    if (!onlyFrames && takesValue && i + 1 >= argc) {
      *error = arg + " needs a value";
      return false;
    }
    // A lone "-" counts as a frame name, and so does an empty argument, whose arg[0] is the
    // terminating null.
    if (onlyFrames || arg[0] != '-' || arg == "-") {
      options.frames.push_back(arg);
    } else if (arg == "--") {
      onlyFrames = true;
    } else if (arg == "--loop") {
      options.loop = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--delay") {
      if (!CFrameClock::FromMilliseconds(argv[++i], &options.clock)) {
        *error = std::string("--delay takes milliseconds from 0 to 3600000 (up to 4 decimals), not '") + argv[i] + "'";
        return false;
      }
    } else if (arg == "--fps") {
      // --delay and --fps set the same clock, so the last one given wins. argv[i] in the message
      // is the value, as i has already moved on to it.
      if (!CFrameClock::FromRate(argv[++i], &options.clock)) {
        *error = std::string("--fps takes frames a second as ") + CFrameClock::kRateForms + ", not '" + argv[i] + "'";
        return false;
      }
    } else if (arg == "-o") {
      options.output = argv[++i];
    } else if (arg == "--frames-from") {
      if (!ReadFrameList(argv[++i], &options.frames, error)) return false;
    } else {
      *error = "unknown option '" + arg + "'";
      return false;
    }
  }
  if (options.output.empty()) *error = "no output file (-o)";
  else if (options.frames.empty()) *error = "no frames";
  // Relies on *error being empty on entry, as main passes it: text left from before would count as
  // a failure.
  return error->empty();
}

// Reads the whole file into bytes (reusing its storage); false with a
// message on stderr when it cannot.
bool ReadFile(const char *path, ByteBuffer &bytes) {
  FILE *f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "gifjoin: cannot read %s: %s\n", path, std::strerror(errno));
    return false;
  }
  bytes.SetSize(0);
  bool ok = true;
  uint8_t chunk[65536];
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    if (n > 0 && bytes.Append(chunk, uint32_t(n)) != n) {
      std::fprintf(stderr, "gifjoin: %s is too large\n", path);
      ok = false;
      break;
    }
    // A short read is the end of the file or an error, and ferror tells which. A file of 150000
    // bytes comes as 65536, 65536 and 18928; one of exactly 65536 takes a second read, of 0 bytes,
    // to end.
    if (n < sizeof chunk) {
      if (std::ferror(f)) {
        std::fprintf(stderr, "gifjoin: cannot read %s: %s\n", path, std::strerror(errno));
        ok = false;
      }
      break;
    }
  }
  std::fclose(f);
  return ok;
}

const char *Frames(size_t count) { return count == 1 ? "frame" : "frames"; }

}  // namespace

int main(int argc, char **argv) {
  int exitCode;
  if (AnswerInformation(argc, argv, kTool, kUsage, &exitCode)) return exitCode;
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, &error)) return UsageError(kTool, error, kUsage);

  std::fputs(NoteOnDelay(kTool, options.clock.AverageDuration()).c_str(), stderr);
  CatchInterruptions();
  OutputFile output(kTool, options.output);
  if (!output.Open())
    return kExitFailed;

  CAnimatedGifWriter writer;
  writer.SetLoop(options.loop);
  // As ./animux asks of the mux: a table that repeats the stream's is left out.
  writer.SetShareColorTable(true);
  ByteBuffer input, frame;
  size_t written = 0;
  FrameShape first;
  ProgressReporter progress(stderr, ProgressReporter::ModeFor(stderr, options.quiet), kTool);
  // Start counts in 100 ns units, and the start of the frame after the last is the total length:
  // three frames of 100 ms give 3000000, or 0.3 seconds.
  const double totalSeconds = options.clock.Start(options.frames.size()) * 1e-7;
  for (size_t i = 0; i < options.frames.size() && !InterruptingSignal(); ++i) {
    // An unreadable file ends the whole join, unlike one that is no usable GIF, which is skipped
    // below. When a signal came meanwhile, the break leads to the interrupted exit instead of the
    // failed one.
    if (!ReadFile(options.frames[i].c_str(), input)) {
      if (!InterruptingSignal()) return kExitFailed;
      break;
    }
    // The times of the sample the filter would get, in 100 ns units.
    if (!writer.AddFrame(input.Data(), input.Size(), frame, options.clock.Start(i), options.clock.Start(i + 1))) {
      progress.Finish();
      std::fprintf(stderr, "gifjoin: skipped frame %zu (%s): not a GIF file with a complete image\n", i + 1,
                   options.frames[i].c_str());
      // i still moves on, so later frames keep their own times: with 100 ms frames and the second
      // skipped, the third is still added as 200 to 300 ms.
      continue;
    }
    const FrameShape shape = ShapeOfFrame(input.Data(), input.Size());
    if (written == 0) {
      first = shape;
    } else {
      const std::string notes = NotesOnLaterFrame(kTool, first, shape, i + 1, options.frames[i]);
      if (!notes.empty()) {
        progress.Finish();
        std::fputs(notes.c_str(), stderr);
      }
    }
    if (!output.Write(frame.Data(), frame.Size())) {
      if (!InterruptingSignal()) return kExitFailed;
      break;
    }
    ++written;
    // The count leaves out skipped frames but the time does not: after five listed frames of 100
    // ms with one skipped, it reports 4 frames and 0.5 seconds.
    progress.Update({int64_t(written), options.clock.Start(i + 1) * 1e-7, totalSeconds});
  }
  progress.Finish();
  // Tested before the GIF is finished, so a signal during the last frame also discards the output,
  // even with every frame written.
  if (const int signal = InterruptingSignal()) {
    output.Discard();
    std::fprintf(stderr, "gifjoin: interrupted; %s not written\n", output.Name().c_str());
    return kExitSignalBase + signal;
  }
  if (written == 0) {
    std::fprintf(stderr, "gifjoin: no usable frame; %s not written\n", output.Name().c_str());
    return kExitFailed;
  }
  // Emptied first, as the buffer still holds what the last AddFrame left in it.
  frame.SetSize(0);
  writer.Finish(frame);
  if (!output.Write(frame.Data(), frame.Size()) || !output.Commit())
    return kExitFailed;
  // A loop left early has returned by now, so each listed frame was either written or skipped.
  // Skipped frames do not change the exit code.
  const size_t skipped = options.frames.size() - written;
  std::fprintf(stderr, "gifjoin: wrote %s (%zu %s", output.Name().c_str(), written, Frames(written));
  if (skipped) std::fprintf(stderr, "; %zu %s skipped", skipped, Frames(skipped));
  std::fprintf(stderr, ")\n");
  return kExitDone;
}
