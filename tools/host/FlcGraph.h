// The host's FLC job: a graph of the system's file source and AVI splitter,
// whatever converters the graph must insert, and the FLC export filter
// created by CLSID on "Video In" and "Audio In". The filter sends no
// EC_COMPLETE, so the job runs until the export's progress reaches the
// video's duration (or stops moving for a while), then stops the graph,
// which returns once the file is complete. A Ctrl-C ends the wait early:
// the stopped filter finishes a shorter file.
#pragma once

#include <string>

#include "platform/win32/Win32.h"
#include "tools/common/ProgressReporter.h"

struct FlcJob {
  std::wstring inputPath;
  std::wstring outputPath;  // as the user named it ("-": standard output)
  HANDLE writeFile = nullptr;  // the temporary the filters write
  // The export's quality in percent; negative keeps the filter's default.
  long quality = -1;
  // The video data rate in bits per second (0: no limit); negative keeps
  // the filter's default.
  long bitsPerSecond = -1;
  ProgressReporter::Mode progress = ProgressReporter::Mode::kLog;
};

struct FlcResult {
  double seconds = 0.0;  // the progress reached
  bool audio = false;    // whether the input's audio reached Audio In
};

// Runs the job; false with a message in *error on any failure, an export
// that wrote no file included. Reports progress on stderr.
bool RunFlcGraph(const FlcJob &job, FlcResult *result, std::string *error);
