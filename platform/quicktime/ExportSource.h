// One data source registered with a movie exporter, and where it has got
// to: the exporter always asks the source whose next time is earliest, so
// that no source runs ahead of the others.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/quicktime/QuickTime.h"

class CExportSource {
 public:
  CExportSource(OSType trackType, TimeScale scale, int32_t trackID,
                MovieExportGetPropertyProc getProperty, MovieExportGetDataProc getData,
                void *refCon);

  OSErr GetProperty(OSType propertyType, void *value) const;

  // Asks for the data at the source's next time and, on noErr, moves the
  // next time past it. Any other answer ends the source.
  OSErr Pull(MovieExportGetDataParams *params);

  bool IsVideo() const { return trackType == kVideoMediaType; }
  bool HasEnded() const { return ended; }
  TimeScale Scale() const { return scale; }
  int64_t NextTime() const { return nextTime; }

 private:
  OSType trackType;
  TimeScale scale;
  int32_t trackID;
  MovieExportGetPropertyProc getProperty;
  MovieExportGetDataProc getData;
  void *refCon;
  int64_t nextTime = 0;  // in `scale` units
  bool ended = false;
};

// The source that has not ended with the earliest next time (the first
// registered among equals), or null when all have ended.
CExportSource *EarliestSource(std::vector<CExportSource> &sources);
