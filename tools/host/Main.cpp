// animux-host: runs the module's filters in a DirectShow graph.
//   animux-host gif [--loop] [--delay MS | --fps FPS] [--quiet] -o OUT.gif (FRAME.gif... | --frames-from LIST)
//   animux-host gif [--loop] [-q PERCENT] [--width W] [--height H] [--fps-max FPS] [--dither MODE]
//                   [--quiet] -o OUT.gif VIDEO
//   animux-host flc [-q PERCENT] [-b BITS_PER_SECOND] [--quiet] -o OUT.flc INPUT.avi
// ANIMUX_COMMAND names the command in messages as its user typed it (the
// ./animux script sets it).
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "tools/common/FlcFrameCount.h"
#include "tools/common/FrameList.h"
#include "tools/common/FrameNotes.h"
#include "tools/common/GifEncoderOptions.h"
#include "tools/common/ToolCommand.h"
#include "tools/host/ConsoleInterruption.h"
#include "tools/host/FlcGraph.h"
#include "tools/host/GifGraph.h"
#include "tools/host/HostOutput.h"
#include "tools/host/HostUsage.h"
#include "tools/host/Utf8Text.h"

namespace {

const char kTool[] = "animux";

std::string CommandName() {
  const char *typed = std::getenv("ANIMUX_COMMAND");
  return typed && *typed ? typed : "animux-host";
}

std::string Usage() {
  std::string usage = kHostUsageTemplate;
  const std::string placeholder = "@COMMAND@", command = CommandName();
  for (size_t at = usage.find(placeholder); at != std::string::npos; at = usage.find(placeholder, at))
    usage.replace(at, placeholder.size(), command);
  return usage;
}

// Reads the stream to its end and closes it; false when it is null or
// cannot be read.
bool ReadWholeStream(FILE *file, FrameBytes *bytes) {
  if (!file) return false;
  bytes->clear();
  unsigned char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool ReadWholeFile(const std::wstring &path, FrameBytes *bytes) { return ReadWholeStream(_wfopen(path.c_str(), L"rb"), bytes); }

// Runs a graph job in the multithreaded apartment; false, with the message
// shown, when COM or the job fails.
bool RunWithCom(const std::function<bool(std::string *)> &job) {
  HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(com)) {
    std::fprintf(stderr, "animux: cannot initialise COM (0x%08lX)\n", static_cast<unsigned long>(com));
    return false;
  }
  std::string error;
  bool ok = job(&error);
  CoUninitialize();
  if (!ok) std::fprintf(stderr, "animux: %s\n", error.c_str());
  return ok;
}

// The value after the option at argv[*i], which *i then points to; false
// with a message when there is none.
bool OptionValue(int argc, wchar_t **argv, int *i, std::wstring *value, std::string *error) {
  if (*i + 1 >= argc) {
    *error = "missing value after " + Narrow(argv[*i]);
    return false;
  }
  *value = argv[++*i];
  return true;
}

// A whole decimal number from lowest to highest, the whole text.
bool WholeNumber(const std::wstring &text, long lowest, long highest, long *number) {
  wchar_t *end = nullptr;
  const long parsed = std::wcstol(text.c_str(), &end, 10);
  if (text.empty() || *end != L'\0' || parsed < lowest || parsed > highest) return false;
  *number = parsed;
  return true;
}

// Whether the file is meant as a GIF frame: its name says so, or its first
// bytes do.
bool IsGifFrame(const std::wstring &path) {
  const size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos && _wcsicmp(path.c_str() + dot, L".gif") == 0) return true;
  FILE *file = _wfopen(path.c_str(), L"rb");
  if (!file) return false;
  char header[3] = {};
  const bool gif = std::fread(header, 1, sizeof(header), file) == sizeof(header) && std::memcmp(header, "GIF", 3) == 0;
  std::fclose(file);
  return gif;
}

// Options both commands take; true when `arg` was one of them.
bool CommonOption(const std::wstring &arg, ProgressReporter::Mode *progress) {
  if (arg != L"--quiet") return false;
  *progress = ProgressReporter::Mode::kQuiet;
  return true;
}

// Parses the gif command's arguments; false with a message. One input
// that is not a GIF frame is a video for the frame encoder, anything else
// GIF frames.
bool ParseGifArguments(int argc, wchar_t **argv, GifJob *job, std::vector<std::wstring> *inputs, std::string *error) {
  // The --delay or --fps given, if any: they are two ways to say one thing.
  std::wstring timing;
  // The first option given that only the frame encoder takes, if any.
  std::string encoderOption;
  for (int i = 2; i < argc; ++i) {
    std::wstring arg = argv[i];
    const bool forEncoder = arg == L"-q" || IsGifEncoderOption(Narrow(arg));
    if (arg == L"--loop") {
      job->loop = true;
    } else if (CommonOption(arg, &job->progress)) {
    } else if (forEncoder || arg == L"--delay" || arg == L"--fps" || arg == L"-o" || arg == L"--frames-from") {
      std::wstring value;
      if (!OptionValue(argc, argv, &i, &value, error)) return false;
      if (arg == L"--delay" || arg == L"--fps") {
        if (!timing.empty() && timing != arg) {
          *error = "--delay and --fps both give the frames' times: give one of them";
          return false;
        }
        timing = arg;
      }
      if (forEncoder && encoderOption.empty()) encoderOption = Narrow(arg);
      if (IsGifEncoderOption(Narrow(arg))) {
        if (!TakeGifEncoderOption(Narrow(arg), Narrow(value), &job->encoding, error)) return false;
      } else if (arg == L"-o") {
        job->outputPath = value;
      } else if (arg == L"--frames-from") {
        std::vector<std::string> listed;
        if (!ReadFrameList(Narrow(value), &listed, error)) return false;
        for (const std::string &name : listed) inputs->push_back(Widen(name));
      } else if (arg == L"-q" && !WholeNumber(value, 0, 100, &job->quality)) {
        *error = "-q takes a percentage from 0 to 100, not \"" + Narrow(value) + "\"";
        return false;
      } else if (arg == L"--delay" && !CFrameClock::FromMilliseconds(Narrow(value).c_str(), &job->clock)) {
        *error = "--delay takes milliseconds from 0 to 3600000 (up to 4 decimals), not \"" + Narrow(value) + "\"";
        return false;
      } else if (arg == L"--fps" && !CFrameClock::FromRate(Narrow(value).c_str(), &job->clock)) {
        *error = std::string("--fps takes frames a second as ") + CFrameClock::kRateForms + ", not \"" +
                 Narrow(value) + "\"";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == L'-') {
      *error = "unknown option " + Narrow(arg);
      return false;
    } else {
      inputs->push_back(arg);
    }
  }
  if (job->outputPath.empty()) {
    *error = "no output file (-o OUT.gif)";
    return false;
  }
  if (inputs->empty()) {
    *error = "no input frames";
    return false;
  }
  if (inputs->size() == 1 && !IsGifFrame(inputs->front())) {
    job->videoPath = inputs->front();
    inputs->clear();
    if (!timing.empty()) {
      *error = "--delay and --fps are for GIF frames: a video keeps its own times";
      return false;
    }
  } else if (!encoderOption.empty()) {
    *error = encoderOption + " is for a video input: GIF frames are joined as they are";
    return false;
  } else {
    std::fputs(NoteOnDelay(kTool, job->clock.AverageDuration()).c_str(), stderr);
  }
  return true;
}

// How many of the frames the mux will use, saying what it will make of
// the others: it joins them with the same writer.
size_t UsableFrames(const std::vector<FrameBytes> &frames, const std::vector<std::wstring> &names) {
  FrameShape first;
  size_t usable = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const FrameShape shape = ShapeOfFrame(frames[i].data(), static_cast<uint32_t>(frames[i].size()));
    if (!shape.gif) {
      std::fprintf(stderr, "animux: frame %zu (%s) is not a GIF file with a complete image and will be skipped\n",
                   i + 1, Narrow(names[i]).c_str());
      continue;
    }
    if (usable++ == 0) first = shape;
    else std::fputs(NotesOnLaterFrame(kTool, first, shape, i + 1, Narrow(names[i])).c_str(), stderr);
  }
  return usable;
}

const char *Frames(size_t count) { return count == 1 ? "frame" : "frames"; }

// The exit code after a job that completed: a Ctrl-C's, said so, or 0.
int CompletedExitCode(const std::string &what) {
  const int interrupted = ConsoleInterruptionExitCode();
  std::fprintf(stderr, "animux: %s%s\n", interrupted ? "interrupted: stopped early and " : "", what.c_str());
  return interrupted ? interrupted : kExitDone;
}

// Makes the temporary the job writes; false with the message shown.
bool CreateOutput(CHostOutput *output) {
  std::string error;
  if (output->Create(&error)) return true;
  std::fprintf(stderr, "animux: %s\n", error.c_str());
  return false;
}

// After a job that completed: puts its file in place and says what it
// made, or, when it wrote nothing, that (`nothing`) and keeps the old file.
// Returns the exit code.
int FinishOutput(CHostOutput *output, const std::string &nothing, const std::string &what) {
  const int interrupted = ConsoleInterruptionExitCode();
  std::string error;
  if (!output->HasBytes()) {
    if (interrupted) {
      std::fprintf(stderr, "animux: interrupted before anything was written: %s is as it was\n",
                   output->Name().c_str());
      return interrupted;
    }
    error = nothing;
  } else if (output->Commit(&error)) {
    return CompletedExitCode("wrote " + output->Name() + what);
  }
  std::fprintf(stderr, "animux: %s\n", error.c_str());
  return kExitFailed;
}

int RunGif(int argc, wchar_t **argv) {
  GifJob job;
  job.progress = ProgressReporter::ModeFor(stderr, false);
  std::vector<std::wstring> inputs;
  std::string error;
  if (!ParseGifArguments(argc, argv, &job, &inputs, &error)) return UsageError(kTool, error, Usage().c_str());
  for (const std::wstring &path : inputs) {
    FrameBytes bytes;
    if (!ReadWholeFile(path, &bytes)) {
      std::fprintf(stderr, "animux: cannot read %s\n", Narrow(path).c_str());
      return kExitFailed;
    }
    job.frames.push_back(std::move(bytes));
  }
  const size_t usable = UsableFrames(job.frames, inputs);
  const size_t skipped = job.frames.size() - usable;

  CHostOutput output(job.outputPath);
  if (!CreateOutput(&output)) return kExitFailed;
  job.writeFile = output.File();
  if (!RunWithCom([&](std::string *failure) { return RunGifGraph(job, failure); })) return kExitFailed;
  std::string what;
  if (!ConsoleInterruptionExitCode() && job.videoPath.empty()) {
    what = " (" + std::to_string(usable) + " " + Frames(usable);
    if (skipped) what += "; " + std::to_string(skipped) + " " + Frames(skipped) + " skipped";
    what += ")";
  } else {
    // A video's frames, or those a Ctrl-C left: the animation's own count,
    // read back from the file written, as for an FLC.
    FrameBytes written;
    if (ReadWholeStream(output.ReadBack(), &written)) {
      const FrameShape shape = ShapeOfFrame(written.data(), static_cast<uint32_t>(written.size()));
      if (shape.gif) what += " (" + std::to_string(shape.images) + " " + Frames(shape.images) + ")";
    }
  }
  return FinishOutput(&output, "no frame reached the mux, so no file was written", what);
}

// Parses the flc command's arguments; false with a message.
bool ParseFlcArguments(int argc, wchar_t **argv, FlcJob *job, std::string *error) {
  for (int i = 2; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (CommonOption(arg, &job->progress)) {
    } else if (arg == L"-q" || arg == L"-b" || arg == L"-o") {
      std::wstring value;
      if (!OptionValue(argc, argv, &i, &value, error)) return false;
      if (arg == L"-o") {
        job->outputPath = value;
      } else if (arg == L"-q" && !WholeNumber(value, 0, 100, &job->quality)) {
        *error = "-q takes a percentage from 0 to 100, not \"" + Narrow(value) + "\"";
        return false;
      } else if (arg == L"-b" && !WholeNumber(value, 0, 2147483647, &job->bitsPerSecond)) {
        *error = "-b takes bits per second from 0 (no limit) to 2147483647, not \"" + Narrow(value) + "\"";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == L'-') {
      *error = "unknown option " + Narrow(arg);
      return false;
    } else if (job->inputPath.empty()) {
      job->inputPath = arg;
    } else {
      *error = "one input file only";
      return false;
    }
  }
  if (job->outputPath.empty()) {
    *error = "no output file (-o OUT.flc)";
    return false;
  }
  if (job->inputPath.empty()) {
    *error = "no input file";
    return false;
  }
  return true;
}

int RunFlc(int argc, wchar_t **argv) {
  FlcJob job;
  job.progress = ProgressReporter::ModeFor(stderr, false);
  std::string error;
  if (!ParseFlcArguments(argc, argv, &job, &error)) return UsageError(kTool, error, Usage().c_str());
  CHostOutput output(job.outputPath);
  if (!CreateOutput(&output)) return kExitFailed;
  job.writeFile = output.File();
  FlcResult result;
  if (!RunWithCom([&](std::string *failure) { return RunFlcGraph(job, &result, failure); })) return kExitFailed;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", result.seconds);
  // The export may repeat pictures to keep the file's one frame rate: the
  // count is the file's own.
  std::string frames;
  uint32_t written = 0;
  if (FILE *file = output.ReadBack()) {
    if (FlcFrameCount(file, &written)) frames = " in " + std::to_string(written) + " " + Frames(written);
    std::fclose(file);
  }
  return FinishOutput(&output, "no video arrived at \"Video In\", so no file was written",
                      std::string(" (") + seconds + " s of video" + frames +
                          (result.audio ? "; the audio was taken and left out, as FLC has none" : "") + ")");
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  // Lines end in "\n" alone, as in the native tools' logs, and "\r" stays
  // the terminal line's return.
  _setmode(_fileno(stderr), _O_BINARY);
  const std::string first = argc >= 2 ? Narrow(argv[1]) : "";
  const std::string second = argc >= 3 ? Narrow(argv[2]) : "";
  // "--help" or "--version" alone after the command works as before it.
  const std::string option = argc == 3 && (first == "gif" || first == "flc") ? second : first;
  if (IsHelpOption(option)) return ShowHelp(Usage().c_str());
  if (IsVersionOption(option)) return ShowVersion(kTool);
  CatchConsoleInterruptions();
  if (first == "gif") return RunGif(argc, argv);
  if (first == "flc") return RunFlc(argc, argv);
  return UsageError(kTool, argc < 2 ? "no command (gif or flc)" : "unknown command " + first, Usage().c_str());
}
