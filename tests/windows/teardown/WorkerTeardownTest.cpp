// The export's worker reports a failed export, and the host, woken by it,
// lets the graph go while the worker is still inside Notify: the worker's
// own Release is the last one, so the graph stops and releases the export
// filter on the worker. That Stop and the destruction after it finish
// without waiting for the worker: the file is finished, the worker ends
// and no object is left.
#include <gtest/gtest.h>

#include "platform/quicktime/FlcExportTestSeam.h"
#include "tests/windows/export/ExportTestSupport.h"
#include "tests/windows/teardown/LoggedFilter.h"
#include "tests/windows/teardown/StandInGraph.h"

namespace {

const int kWidth = 8, kHeight = 4;
const REFERENCE_TIME kFrame = 400000;

// The export filter, in the stand-in graph with a scripted video source
// connected to Video In, exports into `file` until it refuses a frame.
void ExportUntilRefused(CStandInGraph *graph, IBaseFilter *exporter, CScriptedSource *source,
                        const std::wstring &file) {
  const CMediaType type = Rgb32Type(kWidth, kHeight, kFrame);
  ComPtr<IBaseFilter> sourceFilter;
  Hold(source, &sourceFilter);
  ASSERT_EQ(graph->AddFilter(sourceFilter.Get(), L"source"), S_OK);
  ASSERT_EQ(graph->AddFilter(exporter, L"export"), S_OK);
  ComPtr<IPin> videoIn;
  ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), FindPin(exporter, L"Video In", &videoIn), &type), S_OK);
  ComPtr<IFileSinkFilter> sink;
  ASSERT_EQ(Query(exporter, IID_IFileSinkFilter, &sink), S_OK);
  ASSERT_EQ(sink->SetFileName(file.c_str(), nullptr), S_OK);
  ASSERT_EQ(graph->Run(), S_OK);
  HRESULT taken = S_OK;
  for (int i = 0; i < 500 && taken == S_OK; ++i) {
    const std::vector<uint8_t> frame = SolidFrame(kWidth, kHeight, 0xFF000000u | (i * 0x0A1B2Cu));
    REFERENCE_TIME start = i * kFrame, stop = start + kFrame;
    taken = source->Send(frame.data(), static_cast<LONG>(frame.size()), &start, &stop);
  }
  EXPECT_NE(taken, S_OK) << "the export never failed";
}

class WorkerTeardown : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  void TearDown() override { CoUninitialize(); }

  CTempDirectory directory_;
};

// A file at the format's frame limit (lowered here to 3) is finished with
// what fit and reported as too large, from the worker.
TEST_F(WorkerTeardown, TheGraphLetGoInTheWorkersNotifyIsTornDownOnTheWorkerAndTheFileIsFinished) {
  const LONG objectsBefore = CUnknown::ActiveObjects();
  LimitFlcExportFrames(3);
  CTeardownLog log;
  CStandInGraph graph;
  {
    auto *exporter = new CLogged<CQuickTimeExportFilter>(&log, L"export", nullptr);
    ComPtr<IBaseFilter> exportFilter;
    Hold(exporter, &exportFilter);
    ExportUntilRefused(&graph, exportFilter.Get(), new CScriptedSource(Rgb32Type(kWidth, kHeight, kFrame),
                                                                      kWidth * kHeight * 4, 0),
                       directory_.Wide(L"limit.flc"));
  }  // the graph holds the only references from here on
  const DWORD worker = LetGoWhileHeldInNotify(&graph, EC_ERRORABORT, HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
  LimitFlcExportFrames(65535);
  for (const char *step : {"stop", "leave", "destroyed"}) {
    SCOPED_TRACE(step);
    TeardownStep found;
    ASSERT_TRUE(log.Find(L"export", step, &found));
    EXPECT_EQ(found.thread, worker);
  }
  const FlcHeader header = ReadFlcHeader(directory_.Wide(L"limit.flc"));
  EXPECT_TRUE(header.valid);
  EXPECT_EQ(header.frames, 3);
  EXPECT_EQ(CUnknown::ActiveObjects(), objectsBefore) << "an object was left";
}

// The module's own filter, the export failing for a missing directory: once
// the worker has let the graph go and ended, the module holds no object,
// can unload, and does when its last user frees it.
class ModuleWorkerTeardown : public LoadedModuleTest {
 protected:
  CTempDirectory directory_;
};

TEST_F(ModuleWorkerTeardown, TheModuleCanUnloadOnceItsWorkerHasLetTheGraphGoAndEnded) {
  CStandInGraph graph;
  {
    ComPtr<IBaseFilter> exportFilter;
    ASSERT_EQ(FactoryFilter(CLSID_QuickTimeExport, &exportFilter), S_OK);
    ExportUntilRefused(&graph, exportFilter.Get(),
                       new CScriptedSource(Rgb32Type(kWidth, kHeight, kFrame), kWidth * kHeight * 4, 0),
                       directory_.Wide(L"missing\\out.flc"));
  }
  LetGoWhileHeldInNotify(&graph, EC_ERRORABORT, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  typedef HRESULT(STDAPICALLTYPE * CanUnloadNowFunction)();
  auto canUnloadNow = Export<CanUnloadNowFunction>("DllCanUnloadNow");
  ASSERT_NE(canUnloadNow, nullptr);
  EXPECT_EQ(canUnloadNow(), S_OK) << "an object of the module was left";
  FreeLibrary(module_);
  module_ = nullptr;
  EXPECT_EQ(GetModuleHandleW(ModulePath().c_str()), nullptr) << "something still holds the module";
}

}  // namespace
