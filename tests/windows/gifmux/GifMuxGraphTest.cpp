// The mux in the system's filter graph, between the host's push source and
// a stream writer, run more than once.
#include "tests/windows/gifmux/MuxTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/windows/common/TestGraph.h"
#include "tools/host/FramePushSource.h"

namespace {

const DWORD kCompletionTimeoutMs = 20000;

class GifMuxGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(graph_.Valid());
    ASSERT_NE(MakeFilter<CAnimatedGifMuxFilter>(&mux_), nullptr);
  }

  // frames -> mux -> writer in the graph, the writer's file named.
  void Build(const std::vector<Bytes> &frames, IBaseFilter *writer, const std::wstring &path) {
    auto *source = new CFramePushSource(GifFrameType(2, 2), frames, CFrameClock(400000));
    ComPtr<IBaseFilter> sourceFilter;
    Hold(source, &sourceFilter);
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(writer->QueryInterface(IID_IFileSinkFilter, sink.OutVoid()), S_OK);
    ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    ASSERT_EQ(graph_.Add(sourceFilter.Get(), L"Frames"), S_OK);
    ASSERT_EQ(graph_.Add(mux_.Get(), L"Mux"), S_OK);
    ASSERT_EQ(graph_.Add(writer, L"Writer"), S_OK);
    ComPtr<IPin> out, in;
    ASSERT_EQ(graph_.Connect(Pin(sourceFilter.Get(), PINDIR_OUTPUT, &out), Pin(mux_.Get(), PINDIR_INPUT, &in),
                             nullptr),
              S_OK);
    ASSERT_EQ(graph_.Connect(Pin(mux_.Get(), PINDIR_OUTPUT, &out), Pin(writer, PINDIR_INPUT, &in), nullptr), S_OK);
  }

  // Runs the graph until every frame has gone through, then stops it.
  void RunOnce(IBaseFilter *mux, double lastSecond) {
    // The completion of an earlier run may still be queued.
    graph_.Events(0);
    ASSERT_TRUE(SUCCEEDED(graph_.Control()->Run()));
    ComPtr<IProgressPosition> progress;
    ASSERT_EQ(mux->QueryInterface(IID_IProgressPosition, progress.OutVoid()), S_OK);
    // Waited for as a queued event: the graph's own completion wait does
    // not restart with a new run.
    LONG_PTR completion = 0;
    EXPECT_TRUE(graph_.WaitForEvent(EC_COMPLETE, kCompletionTimeoutMs, &completion));
    double seconds = 0;
    progress->GetPosition(&seconds);
    EXPECT_DOUBLE_EQ(seconds, lastSecond);
    ASSERT_EQ(graph_.Control()->Stop(), S_OK);
  }

  CTestGraph graph_;
  ComPtr<IBaseFilter> mux_;
};

TEST_F(GifMuxGraph, ASecondRunStartsANewStreamAfterTheFirst) {
  const std::vector<Bytes> frames = {RedFrame(), BlueFrame(), RedFrame()};
  CTempFile output;
  ComPtr<IBaseFilter> writer;
  Hold(new CStreamWriterFilter(), &writer);
  Build(frames, writer.Get(), output.Path());
  ComPtr<IAnimatedGifLoop> loop;
  ASSERT_EQ(mux_->QueryInterface(IID_IAnimatedGifLoop, loop.OutVoid()), S_OK);
  loop->SetLoop(1);

  RunOnce(mux_.Get(), 0.12);
  const Bytes stream = ExpectedStream(frames, {{0, 40}, {40, 80}, {80, 120}}, true, true);
  EXPECT_EQ(output.Read(), stream);

  // The same samples again: byte positions go on after the first stream
  // and its trailer, and the second stream has a header of its own.
  RunOnce(mux_.Get(), 0.12);
  Bytes twice = stream;
  twice.insert(twice.end(), stream.begin(), stream.end());
  EXPECT_EQ(output.Read(), twice);
}

// The source pushes from Pause on: a short clip can reach the writer's end
// of stream before the graph runs. The writer, a renderer, reports it once
// the graph runs, or the graph never completes.
TEST_F(GifMuxGraph, AnEndOfStreamBeforeTheRunCompletesTheRun) {
  const std::vector<Bytes> frames = {RedFrame(), BlueFrame()};
  CTempFile output;
  ComPtr<IBaseFilter> writer;
  Hold(new CStreamWriterFilter(), &writer);
  Build(frames, writer.Get(), output.Path());
  const Bytes beforeStop = ExpectedStream(frames, {{0, 40}, {40, 80}}, false, false);
  ASSERT_TRUE(SUCCEEDED(graph_.Control()->Pause()));
  // Every frame written: the end of stream follows on the same thread.
  ASSERT_TRUE(EventuallyTrue([&] { return output.Read() == beforeStop; }));
  ASSERT_TRUE(SUCCEEDED(graph_.Control()->Run()));
  LONG_PTR completion = 0;
  EXPECT_TRUE(graph_.WaitForEvent(EC_COMPLETE, kCompletionTimeoutMs, &completion));
  ASSERT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_EQ(output.Read(), ExpectedStream(frames, {{0, 40}, {40, 80}}, false, true));
}

TEST_F(GifMuxGraph, WithoutIStreamDownstreamStopSucceedsAndTheNextRunStillStartsANewStream) {
  // The system File Writer's pin offers no IStream here.
  ComPtr<IBaseFilter> writer;
  if (FAILED(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, writer.OutVoid()))) {
    GTEST_SKIP() << "no system File Writer";
  }
  ComPtr<IPin> writerIn;
  ComPtr<IStream> stream;
  if (SUCCEEDED(Pin(writer.Get(), PINDIR_INPUT, &writerIn)->QueryInterface(IID_IStream, stream.OutVoid()))) {
    GTEST_SKIP() << "this File Writer offers IStream";
  }
  const std::vector<Bytes> frames = {RedFrame(), BlueFrame()};
  CTempFile output;
  Build(frames, writer.Get(), output.Path());

  RunOnce(mux_.Get(), 0.08);
  const Bytes first = ExpectedStream(frames, {{0, 40}, {40, 80}}, false, false);
  EXPECT_EQ(output.Read(), first);

  // That writer truncates its file at each run; the second stream lands
  // after the first one's bytes and begins with a header again.
  RunOnce(mux_.Get(), 0.08);
  const Bytes written = output.Read();
  ASSERT_EQ(written.size(), 2 * first.size());
  EXPECT_EQ(Bytes(written.begin() + first.size(), written.end()), first);
}

}  // namespace
