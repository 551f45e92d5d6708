// A streaming thread reports a runtime error from inside a transform
// filter's Receive, and the host, woken by it, lets the graph go while the
// thread is still inside Notify: the graph stops its filters on that thread
// (the upstream's Stop among them, which waits for that very thread) and
// releases them. Nothing waits for itself, the transform outlives the
// sample in progress, the thread ends and no object is left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "tests/support/ThreadTestHelpers.h"
#include "tests/windows/common/RecordingSink.h"
#include "tests/windows/common/VideoTypes.h"
#include "platform/dshow/base/TransformFilter.h"
#include "tests/windows/common/WindowsTestSupport.h"
#include "tests/windows/teardown/LoggedFilter.h"
#include "tests/windows/teardown/StandInGraph.h"
#include "tools/host/FramePushSource.h"

namespace {

// Never registered.
const CLSID kCopyTransformClsid = {0x7A31C0E4, 0x52D9, 0x4B1F, {0x8E, 0x26, 0xC4, 0x0B, 0x95, 0x1D, 0x6A, 0x73}};
const LONG kBufferBytes = 4096;
// The first byte of a frame the transform fails on, and how it fails.
const uint8_t kFailingByte = 0xEE;
const HRESULT kTransformFailure = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x7E57);

// A transform on our base classes that copies samples of one type, and
// fails on a frame that starts with kFailingByte (the stream then stops
// with a runtime error).
// At its destruction it finds out whether a sample is still in progress in
// it: its receive lock, held while a sample is processed, is then not free
// for another thread.
class CCopyTransform : public CTransformFilter {
 public:
  explicit CCopyTransform(const CMediaType &type) : CTransformFilter(nullptr, kCopyTransformClsid), type_(type) {}
  ~CCopyTransform() override {
    std::promise<void> taken;
    std::thread probe([&] {
      ReceiveLock()->Lock();
      ReceiveLock()->Unlock();
      taken.set_value();
    });
    // Well within the host's wait for the teardown, which this is part of.
    const bool free = taken.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EndTheRunIfStuck(free, "the receive lock at the transform's destruction (a sample was still in progress)");
    probe.join();
  }

  HRESULT CheckInputType(const CMediaType *input) override { return *input == type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
  HRESULT CheckTransform(const CMediaType *, const CMediaType *output) override {
    return *output == type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType *type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return type->Set(type_);
  }
  HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override {
    request->cBuffers = 1;
    request->cbBuffer = kBufferBytes;
    ALLOCATOR_PROPERTIES granted = {};
    return allocator->SetProperties(request, &granted);
  }
  HRESULT Transform(IMediaSample *in, IMediaSample *out) override {
    BYTE *from = nullptr, *to = nullptr;
    in->GetPointer(&from);
    if (from[0] == kFailingByte) return kTransformFailure;
    out->GetPointer(&to);
    std::memcpy(to, from, static_cast<size_t>(in->GetActualDataLength()));
    return out->SetActualDataLength(in->GetActualDataLength());
  }

 private:
  const CMediaType type_;
};

TEST(StreamingTeardown, TheGraphLetGoInAStreamingThreadsNotifyIsTornDownOnThatThreadWhichEnds) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  const LONG objectsBefore = CUnknown::ActiveObjects();
  CTeardownLog log;
  CStandInGraph graph;
  const CMediaType frames = Rgb32Type(2, 2);
  {
    // The host's push source; the transform fails on the second frame.
    std::vector<FrameBytes> pushed = {SolidFrame(2, 2, 0xFF0000FFu), SolidFrame(2, 2, 0xFF0000FFu)};
    pushed[1][0] = kFailingByte;
    auto *source = new CLogged<CFramePushSource>(&log, L"source", frames, pushed, CFrameClock());
    auto *transform = new CLogged<CCopyTransform>(&log, L"transform", frames);
    auto *sink = new CLogged<CRecordingSink>(&log, L"sink", MEDIATYPE_Video);
    ComPtr<IBaseFilter> sourceFilter, transformFilter, sinkFilter;
    Hold(source, &sourceFilter);
    Hold(transform, &transformFilter);
    Hold(sink, &sinkFilter);
    ASSERT_EQ(graph.AddFilter(sourceFilter.Get(), L"source"), S_OK);
    ASSERT_EQ(graph.AddFilter(transformFilter.Get(), L"transform"), S_OK);
    ASSERT_EQ(graph.AddFilter(sinkFilter.Get(), L"sink"), S_OK);
    ComPtr<IPin> transformIn, transformOut, sinkIn;
    ComPtr<IPin> sourceOut;
    ASSERT_EQ(graph.ConnectDirect(Pin(sourceFilter.Get(), PINDIR_OUTPUT, &sourceOut),
                                  Pin(transformFilter.Get(), PINDIR_INPUT, &transformIn), &frames),
              S_OK);
    ASSERT_EQ(graph.ConnectDirect(Pin(transformFilter.Get(), PINDIR_OUTPUT, &transformOut),
                                  Pin(sinkFilter.Get(), PINDIR_INPUT, &sinkIn), nullptr),
              S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
  }  // the graph and the streaming thread hold the only references
  const DWORD streaming = LetGoWhileHeldInNotify(&graph, EC_ERRORABORT, kTransformFailure);
  for (const wchar_t *filter : {L"sink", L"transform", L"source"}) {
    SCOPED_TRACE(testing::Message() << filter);
    TeardownStep found;
    ASSERT_TRUE(log.Find(filter, "stop", &found));
    EXPECT_EQ(found.thread, streaming);
    ASSERT_TRUE(log.Find(filter, "destroyed", &found));
    EXPECT_EQ(found.thread, streaming);
  }
  EXPECT_EQ(CUnknown::ActiveObjects(), objectsBefore) << "an object was left";
  CoUninitialize();
}

}  // namespace
