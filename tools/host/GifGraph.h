// The host's GIF job: a graph of the host's push source of GIF frames, or
// of the system's file source and AVI splitter with the GIF frame encoder,
// then the animated GIF mux created by CLSID and a stream writer, run until
// the writer reports end of stream (or until a Ctrl-C), then stopped.
#pragma once

#include <string>
#include <vector>

#include "tools/common/GifEncoderOptions.h"
#include "tools/common/ProgressReporter.h"
#include "tools/host/FramePushSource.h"

struct GifJob {
  // Either GIF frames, pushed on their clock, or a video file that the
  // frame encoder turns into GIF frames with the video's own times.
  std::vector<FrameBytes> frames;
  CFrameClock clock;  // the frames' times
  std::wstring videoPath;
  // The frame encoder's quality in percent; negative keeps its default.
  long quality = -1;
  // The frame encoder's output size, frame-rate cap and dither.
  GifEncoderOptions encoding;
  bool loop = false;
  std::wstring outputPath;  // as the user named it ("-": standard output)
  HANDLE writeFile = nullptr;  // the temporary the filters write
  ProgressReporter::Mode progress = ProgressReporter::Mode::kLog;
};

// Runs the job in a graph; false with a message in *error on any failure.
// Reports the mux's progress on stderr while the graph runs.
bool RunGifGraph(const GifJob &job, std::string *error);

// The media type the push source offers for these frames: MEDIATYPE_Video
// with MEDIASUBTYPE_GifFrame and a VIDEOINFOHEADER of the first frame's
// logical screen size, so that the mux sizes its buffers for that frame.
bool GifFrameMediaType(const std::vector<FrameBytes> &frames, REFERENCE_TIME frameDuration, CMediaType *type);
