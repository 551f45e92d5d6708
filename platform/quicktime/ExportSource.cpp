/*
 * Wraps the callbacks of one data source and tracks how far it has been read. The export loop
 * picks a source with EarliestSource and calls Pull on it, which fills a request, runs the data
 * procedure and advances the next time from the answer. A failed Pull marks the source ended, and
 * EarliestSource then passes over it, which is how the loop comes to stop.
 */
#include "platform/quicktime/ExportSource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

CExportSource::CExportSource(OSType type, TimeScale timeScale, int32_t id,
                             MovieExportGetPropertyProc propertyProc,
                             MovieExportGetDataProc dataProc, void *reference)
    : trackType(type),
      scale(timeScale),
      trackID(id),
      getProperty(propertyProc),
      getData(dataProc),
      refCon(reference) {}

OSErr CExportSource::GetProperty(OSType propertyType, void *value) const {
  return getProperty(refCon, trackID, propertyType, value);
}

OSErr CExportSource::Pull(MovieExportGetDataParams *params) {
  // Fields the procedure leaves alone then read as zero or null instead of stale data.
  std::memset(params, 0, sizeof *params);
  params->recordSize = int32_t(sizeof *params);
  params->trackID = trackID;
  params->sourceTimeScale = scale;
  params->requestedTime = TimeValue(std::min<int64_t>(nextTime, INT32_MAX));
  // A frame at a time; sound in tenths of a second.
  params->requestedSampleCount = IsVideo() ? 1 : std::max(1, scale / 10);
  OSErr result = getData(refCon, params);
  if (result != noErr) {
    ended = true;
    return result;
  }
  int64_t count = params->actualSampleCount;
  // A video answer that reports no sample count still counts as one frame, so its duration moves
  // the time on.
  if (IsVideo()) count = std::max<int64_t>(count, 1);
  int64_t end = int64_t(params->actualTime) + count * int64_t(params->durationPerSample);
  // Time never goes backwards, even if the answer starts earlier than asked. With actualTime 40,
  // one sample and duration 20, the next time becomes 60.
  nextTime = std::min<int64_t>(std::max(nextTime, end), INT32_MAX);
  return noErr;
}

// Times are compared by cross-multiplying: for 3/25 against an earliest of 1/10, 30 < 25 is false,
// so the earlier choice stays.
CExportSource *EarliestSource(std::vector<CExportSource> &sources) {
  CExportSource *earliest = nullptr;
  for (CExportSource &source : sources) {
    if (source.HasEnded()) continue;
    // a / sa < b / sb without division: times and scales fit 31 bits.
    if (!earliest ||
        source.NextTime() * earliest->Scale() < earliest->NextTime() * source.Scale())
      earliest = &source;
  }
  return earliest;
}
