// The host's GIF job: a graph of the host's push source, the animated GIF
// mux created by CLSID, and a stream writer, run until the writer reports
// end of stream (or until a Ctrl-C), then stopped.
#pragma once

#include <string>
#include <vector>

#include "tools/common/ProgressReporter.h"
#include "tools/host/FramePushSource.h"

struct GifJob {
  std::vector<FrameBytes> frames;
  REFERENCE_TIME frameDuration = 0;  // 100 ns units
  bool loop = false;
  std::wstring outputPath;
  ProgressReporter::Mode progress = ProgressReporter::Mode::kLog;
};

// Runs the job in a graph; false with a message in *error on any failure.
// Reports the mux's progress on stderr while the graph runs.
bool RunGifGraph(const GifJob &job, std::string *error);

// The media type the push source offers for these frames: MEDIATYPE_Video
// with MEDIASUBTYPE_GifFrame and a VIDEOINFOHEADER of the first frame's
// logical screen size, so that the mux sizes its buffers for that frame.
bool GifFrameMediaType(const std::vector<FrameBytes> &frames, REFERENCE_TIME frameDuration, CMediaType *type);
