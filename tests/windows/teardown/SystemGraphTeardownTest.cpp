// What the system's filter graph does when its last reference goes while it
// runs, which the stand-in graph of the other teardown tests copies: on the
// thread that lets it go, it stops its filters downstream first (whatever
// order they were added in), then each leaves it, disconnected, and is
// released, downstream first again.
#include <gtest/gtest.h>

#include <thread>

#include "platform/dshow/base/ComPtr.h"
#include "tests/windows/common/RecordingSink.h"
#include "tests/windows/common/ScriptedSource.h"
#include "tests/windows/common/VideoTypes.h"
#include "tests/windows/common/WindowsTestSupport.h"
#include "tests/windows/teardown/LoggedFilter.h"

namespace {

TEST(SystemGraph, ItsLastReleaseStopsItsFiltersOnTheReleasingThreadThenLetsThemGo) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  CTeardownLog log;
  DWORD releasing = 0;
  {
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.OutVoid()),
              S_OK);
    const CMediaType type = Rgb32Type(4, 4);
    auto *source = new CLogged<CScriptedSource>(&log, L"source", type, 64, 0);
    auto *sink = new CLogged<CRecordingSink>(&log, L"sink", MEDIATYPE_Video);
    ComPtr<IBaseFilter> sourceFilter, sinkFilter;
    Hold(source, &sourceFilter);
    Hold(sink, &sinkFilter);
    // Downstream added first: the graph finds the order itself.
    ASSERT_EQ(graph->AddFilter(sinkFilter.Get(), L"sink"), S_OK);
    ASSERT_EQ(graph->AddFilter(sourceFilter.Get(), L"source"), S_OK);
    ComPtr<IPin> sinkIn;
    ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), Pin(sinkFilter.Get(), PINDIR_INPUT, &sinkIn), &type), S_OK);
    sinkIn.Reset();
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.OutVoid()), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    control.Reset();
    // The graph holds the only references now; another thread lets it go,
    // without stopping it.
    sourceFilter.Reset();
    sinkFilter.Reset();
    IGraphBuilder *last = graph.Detach();
    std::thread host([&] {
      releasing = GetCurrentThreadId();
      last->Release();
    });
    host.join();
  }
  const char *const order[][2] = {{"sink", "stop"},  {"source", "stop"},     {"sink", "leave"},
                                  {"sink", "destroyed"}, {"source", "leave"}, {"source", "destroyed"}};
  const std::vector<TeardownStep> steps = log.Steps();
  ASSERT_EQ(steps.size(), sizeof order / sizeof order[0]);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].filter, std::wstring(order[i][0], order[i][0] + strlen(order[i][0])));
    EXPECT_EQ(steps[i].what, order[i][1]) << "\"destroyed connected\": the graph let a filter go connected";
    EXPECT_EQ(steps[i].thread, releasing);
  }
  CoUninitialize();
}

}  // namespace
