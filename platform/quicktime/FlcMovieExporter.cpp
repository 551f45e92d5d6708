/*
 * Collects data sources under a mutex, then hands the whole batch to a CFlcMovieExport that lives
 * for one run on the calling thread. The two free functions resolve a component instance to its
 * exporter and forward to it. The list and the exporting flag are the state that adding and
 * exporting share.
 */
#include "platform/quicktime/FlcMovieExporter.h"

#include <string>
#include <utility>

#include "platform/quicktime/AliasPath.h"
#include "platform/quicktime/ComponentRegistry.h"
#include "platform/quicktime/FlcMovieExport.h"

ComponentResult CFlcMovieExporter::AddDataSource(OSType trackType, TimeScale scale,
                                                 int32_t *trackID,
                                                 MovieExportGetPropertyProc getProperty,
                                                 MovieExportGetDataProc getData, void *refCon) {
  if ((trackType != kVideoMediaType && trackType != kSoundMediaType) || scale <= 0 ||
      !getProperty || !getData)
    return paramErr;
  std::lock_guard<std::mutex> hold(mutex);
  // Looks only at sources still waiting, so a video source for the next export can be added while
  // one runs.
  if (trackType == kVideoMediaType)
    for (const CExportSource &source : sources)
      if (source.IsVideo()) return paramErr;
  // Numbering carries on across exports: after tracks 1 and 2, the next batch starts at 3.
  int32_t id = nextTrackID++;
  sources.emplace_back(trackType, scale, id, getProperty, getData, refCon);
  if (trackID) *trackID = id;
  return noErr;
}

ComponentResult CFlcMovieExporter::ExportToDataRef(Handle dataRef, OSType dataRefType) {
  ExportTarget target;
  // Resolved before the sources are taken, so a bad reference leaves them registered.
  const bool named = dataRefType == kAliasDataRefType && PathFromAlias(dataRef, &target.path);
  if (!named && !(dataRefType == kOpenFileDataRefType && FileFromDataRef(dataRef, &target.open))) return paramErr;
  std::vector<CExportSource> taken;
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (exporting || sources.empty()) return paramErr;
    exporting = true;
    // Moved out so that the lock is free during Run, whose source procedures may call
    // AddDataSource on this exporter without deadlock.
    taken.swap(sources);
  }
  ComponentResult result = CFlcMovieExport(std::move(taken), std::move(target)).Run();
  std::lock_guard<std::mutex> hold(mutex);
  exporting = false;
  return result;
}

ComponentResult MovieExportAddDataSource(ComponentInstance exporter, OSType trackType,
                                         TimeScale scale, int32_t *trackID,
                                         MovieExportGetPropertyProc getProperty,
                                         MovieExportGetDataProc getData, void *refCon) {
  auto instance = AcquireComponent<CFlcMovieExporter>(exporter);
  if (!instance) return paramErr;
  return instance->AddDataSource(trackType, scale, trackID, getProperty, getData, refCon);
}

ComponentResult MovieExportFromProceduresToDataRef(ComponentInstance exporter, Handle dataRef,
                                                   OSType dataRefType) {
  // This reference keeps the exporter alive until the export returns, even if the instance is
  // closed meanwhile.
  auto instance = AcquireComponent<CFlcMovieExporter>(exporter);
  if (!instance) return paramErr;
  return instance->ExportToDataRef(dataRef, dataRefType);
}
