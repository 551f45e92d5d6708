// One export into an FLC file: asks the sources what they hold, pulls them
// until every one has ended, and writes the video frames through the FLC
// video writer. Sound is pulled and dropped.
#pragma once

#include <string>
#include <vector>

#include "platform/quicktime/ExportSource.h"
#include "platform/quicktime/QuickTime.h"
#include "platform/quicktime/flc/FileByteSink.h"
#include "platform/quicktime/flc/FlcStatus.h"
#include "platform/quicktime/flc/TimedFrame.h"

class CFlcMovieExport {
 public:
  CFlcMovieExport(std::vector<CExportSource> sources, ExportTarget target);

  // The whole export; see MovieExportFromProceduresToDataRef for the result.
  ComponentResult Run();

 private:
  struct VideoSettings {
    int width = 0, height = 0;
    double frameRate = 0;
    int tolerance = 0;            // levels; palette/QualityTolerance.h
    uint32_t bytesPerSecond = 0;  // 0: no limit
  };

  VideoSettings AskVideo(const CExportSource &video) const;
  void AskSound(const CExportSource &sound) const;
  void Record(OSErr error);

  std::vector<CExportSource> sources;
  ExportTarget target;
  OSErr result = noErr;
};

// The frame a video data answer carries; paramErr when it is not top-down
// 32-bit BGRA with enough bytes for its description's size.
OSErr FrameFromAnswer(const MovieExportGetDataParams &answer, TimeScale scale, TimedFrame *frame);
