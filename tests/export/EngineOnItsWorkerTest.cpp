// The export-ended callback may close the engine, or delete it, on the
// worker's own thread (a graph torn down by the event the worker sends):
// the file is finished, nothing waits for the worker, the worker ends, the
// engine can export again at once, and nothing is left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include "platform/quicktime/FlcExportTestSeam.h"
#include "qtexport/QuickTimeExport2.h"
#include "tests/export/ExportTestSupport.h"

namespace {

const uint16_t kWidth = 8, kHeight = 4;
const uint32_t kFrameBytes = kWidth * kHeight * 4;
const int kFrameLimit = 3;

int FramesIn(const std::string &path) {
  uint8_t header[16] = {};
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return -1;
  const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
  std::fclose(file);
  const bool finished = read && header[4] == 0x12 && header[5] == 0xAF && header[14] == 3;
  return finished ? header[6] | header[7] << 8 : -1;
}

void Configure(CQuickTimeExport2 *engine, const std::string &path) {
  engine->SetTimings(ShortTimings());
  engine->SetOutputType(kFlcFileType);
  engine->SetFileName(path.c_str());
  engine->SetVideoConnected(true);
  engine->SetAudioConnected(false);
  engine->SetVideoFormat(kWidth, kHeight, true, 25, 107);
}

// Frames until the engine refuses one (the file reached its frame limit).
void DeliverUntilRefused(CQuickTimeExport2 *engine) {
  const std::vector<uint8_t> frame(kFrameBytes, 0x40);
  int i = 0;
  while (i < 500 && engine->DeliverVideo(frame.data(), kFrameBytes, i * 0.04, (i + 1) * 0.04)) ++i;
  EXPECT_LT(i, 500) << "the export never ended";
}

// What a torn-down graph does on the worker when the export ends: Close,
// or deletion when `deleted` (a graph that releases the filter unstopped).
// `ended` tells when the worker has ended.
struct CTeardown {
  CTeardown(CQuickTimeExport2 *target, bool deleting) : engine(target), deleted(deleting) {}
  CQuickTimeExport2 *const engine;
  const bool deleted;
  CTestEvent done;
  CThreadEnd ended;

  static void OnExportEnded(void *context, ComponentResult) {
    CTeardown *teardown = static_cast<CTeardown *>(context);
    teardown->ended.WatchCurrentThread();
    if (teardown->deleted) {
      delete teardown->engine;  // which closes it first
    } else {
      teardown->engine->Close();
    }
    teardown->done.Set();
  }
};

TEST(EngineOnItsWorker, CloseOrDeletionThereFinishesTheFileAndLetsTheWorkerEnd) {
  const DWORD kLimit = 20000;
  LimitFlcExportFrames(kFrameLimit);
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "closed");
    const std::string path = TestPath(deleted ? "deleted.flc" : "closed.flc");
    CQuickTimeExport2 *engine = new CQuickTimeExport2;
    CTeardown teardown(engine, deleted);
    engine->SetExportEndedCallback(&CTeardown::OnExportEnded, &teardown);
    Configure(engine, path);
    ASSERT_TRUE(engine->Open());
    DeliverUntilRefused(engine);
    EndTheRunIfStuck(teardown.done.WaitFor(kLimit), "Close on the worker");
    EndTheRunIfStuck(teardown.ended.WaitFor(kLimit), "the worker's end");
    EXPECT_EQ(FramesIn(path), kFrameLimit) << "the file was not finished";
    if (deleted) continue;
    // Closed on its worker, the engine exports again at once.
    EXPECT_FALSE(engine->IsOpen());
    engine->SetExportEndedCallback(nullptr, nullptr);
    ASSERT_TRUE(engine->Open());
    DeliverUntilRefused(engine);
    engine->Close();
    EXPECT_EQ(FramesIn(path), kFrameLimit);
    delete engine;
  }
  LimitFlcExportFrames(65535);
}

}  // namespace
