/*
 * Forwards a track's samples to its data source's Push, whose result Deliver returns; the data
 * rate starts at 0.
 */
#include "qtexport/QuickTimeExportTrack.h"

#include "qtexport/QuickTimeDataSource.h"

CQuickTimeExportTrack::CQuickTimeExportTrack(CQuickTimeExport2 *engine, CQuickTimeDataSource *source)
    : engine_(engine), source_(source), dataRate_(0) {}

bool CQuickTimeExportTrack::Deliver(const void *data, uint32_t length, double startSeconds, double stopSeconds) {
  return source_->Push(data, length, startSeconds, stopSeconds);
}
