// animux-host: runs the module's filters in a DirectShow graph.
//   animux-host gif [--loop] [--delay MS | --fps N[/D]] -o OUT.gif FRAME.gif...
//   animux-host gif [--loop] [-q PERCENT] -o OUT.gif INPUT.avi
//   animux-host flc [-q PERCENT] [-b BITS_PER_SECOND] -o OUT.flc INPUT.avi
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "tools/host/FlcGraph.h"
#include "tools/host/GifGraph.h"

namespace {

const char kUsage[] =
    "usage: animux-host gif [--loop] [--delay MS | --fps N[/D]] -o OUT.gif FRAME.gif...\n"
    "       animux-host gif [--loop] [-q PERCENT] -o OUT.gif INPUT.avi\n"
    "       animux-host flc [-q PERCENT] [-b BITS_PER_SECOND] -o OUT.flc INPUT.avi\n";

std::string Narrow(const std::wstring &text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string result(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], bytes, nullptr, nullptr);
  return result;
}

bool ReadWholeFile(const std::wstring &path, FrameBytes *bytes) {
  FILE *file = _wfopen(path.c_str(), L"rb");
  if (!file) return false;
  bytes->clear();
  unsigned char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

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

// Whether the file is an AVI file (a RIFF file of form "AVI ").
bool IsAviFile(const std::wstring &path) {
  FILE *file = _wfopen(path.c_str(), L"rb");
  if (!file) return false;
  char header[12] = {};
  const bool avi = std::fread(header, 1, sizeof(header), file) == sizeof(header) &&
                   std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "AVI ", 4) == 0;
  std::fclose(file);
  return avi;
}

// Parses the gif command's arguments; false with a message. One AVI input
// is a video for the frame encoder, anything else GIF frames.
bool ParseGifArguments(int argc, wchar_t **argv, GifJob *job, std::vector<std::wstring> *inputs, std::string *error) {
  bool timed = false;
  for (int i = 2; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--loop") {
      job->loop = true;
    } else if (arg == L"--delay" || arg == L"--fps" || arg == L"-q" || arg == L"-o") {
      std::wstring value;
      if (!OptionValue(argc, argv, &i, &value, error)) return false;
      timed = timed || arg == L"--delay" || arg == L"--fps";
      if (arg == L"-o") {
        job->outputPath = value;
      } else if (arg == L"-q" && !WholeNumber(value, 0, 100, &job->quality)) {
        *error = "-q takes a percentage from 0 to 100, not \"" + Narrow(value) + "\"";
        return false;
      } else if (arg == L"--delay" && !CFrameClock::FromMilliseconds(Narrow(value).c_str(), &job->clock)) {
        *error = "--delay takes milliseconds from 0 to 3600000 (up to 4 decimals), not \"" + Narrow(value) + "\"";
        return false;
      } else if (arg == L"--fps" && !CFrameClock::FromRate(Narrow(value).c_str(), &job->clock)) {
        *error = "--fps takes frames a second as N or N/D (whole numbers up to 1000000), not \"" + Narrow(value) +
                 "\"";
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
  if (inputs->size() == 1 && IsAviFile(inputs->front())) {
    job->videoPath = inputs->front();
    inputs->clear();
    if (timed) {
      *error = "--delay and --fps are for GIF frames: a video keeps its own times";
      return false;
    }
  } else if (job->quality >= 0) {
    *error = "-q is for a video input: GIF frames are joined as they are";
    return false;
  }
  return true;
}

int RunGif(int argc, wchar_t **argv) {
  GifJob job;
  std::vector<std::wstring> inputs;
  std::string error;
  if (!ParseGifArguments(argc, argv, &job, &inputs, &error)) {
    std::fprintf(stderr, "animux: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  for (const std::wstring &path : inputs) {
    FrameBytes bytes;
    if (!ReadWholeFile(path, &bytes)) {
      std::fprintf(stderr, "animux: cannot read %s\n", Narrow(path).c_str());
      return 1;
    }
    job.frames.push_back(std::move(bytes));
  }

  if (!RunWithCom([&](std::string *failure) { return RunGifGraph(job, failure); })) return 1;
  if (job.videoPath.empty()) {
    std::fprintf(stderr, "animux: wrote %s (%zu frames)\n", Narrow(job.outputPath).c_str(), job.frames.size());
  } else {
    std::fprintf(stderr, "animux: wrote %s\n", Narrow(job.outputPath).c_str());
  }
  return 0;
}

// Parses the flc command's arguments; false with a message.
bool ParseFlcArguments(int argc, wchar_t **argv, FlcJob *job, std::string *error) {
  for (int i = 2; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"-q" || arg == L"-b" || arg == L"-o") {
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
  std::string error;
  if (!ParseFlcArguments(argc, argv, &job, &error)) {
    std::fprintf(stderr, "animux: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  FlcResult result;
  if (!RunWithCom([&](std::string *failure) { return RunFlcGraph(job, &result, failure); })) return 1;
  std::fprintf(stderr, "animux: wrote %s (%.2f s of video%s)\n", Narrow(job.outputPath).c_str(), result.seconds,
               result.audio ? "; the audio was taken and left out, as FLC has none" : "");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc >= 2 && std::wcscmp(argv[1], L"gif") == 0) return RunGif(argc, argv);
  if (argc >= 2 && std::wcscmp(argv[1], L"flc") == 0) return RunFlc(argc, argv);
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}
