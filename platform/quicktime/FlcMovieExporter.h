// The FLC movie export component: it collects data sources and runs an
// export from them on the caller's thread.
#pragma once

#include <mutex>
#include <vector>

#include "platform/quicktime/ComponentInstanceRecord.h"
#include "platform/quicktime/ExportSource.h"
#include "platform/quicktime/QuickTime.h"

class CFlcMovieExporter : public ComponentInstanceRecord {
 public:
  ComponentResult AddDataSource(OSType trackType, TimeScale scale, int32_t *trackID,
                                MovieExportGetPropertyProc getProperty,
                                MovieExportGetDataProc getData, void *refCon);
  ComponentResult ExportToDataRef(Handle dataRef, OSType dataRefType);

 private:
  std::mutex mutex;  // guards the fields below, never held during an export
  std::vector<CExportSource> sources;
  int32_t nextTrackID = 1;
  bool exporting = false;
};
