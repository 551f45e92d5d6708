/*
 * Blocks in the engine's RunExport and then reports true whatever its outcome.
 */
#include "qtexport/QuickTimeExportThread2.h"

#include "qtexport/QuickTimeExport2.h"

bool CQuickTimeExportThread2::ExecuteSelf(void *) {
  engine_->RunExport();
  return true;
}
