// The export's worker thread: runs the engine's export, during which the
// movie exporter pulls the sources' samples on this thread.
#pragma once
#include "support/WorkerThread.h"

class CQuickTimeExport2;

class CQuickTimeExportThread2 : public CWorkerThread {
 public:
  explicit CQuickTimeExportThread2(CQuickTimeExport2 *engine) : engine_(engine) {}

  // The argument is the same engine.
  bool ExecuteSelf(void *argument) override;

 private:
  CQuickTimeExport2 *engine_;  // not owned
};
