// A streaming thread raises an event from inside a transform filter (the
// transform's runtime error, or the writer's completion at end of stream),
// and the host, woken by it, lets the graph go while the thread is still
// inside Notify: the graph stops its filters on that thread (the upstream's
// Stop among them, which waits for that very thread) and releases them.
// Nothing waits for itself, the transform outlives the call in progress,
// the thread ends and no object is left.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/dshow/base/TransformFilter.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/windows/common/VideoTypes.h"
#include "tests/windows/common/WindowsTestSupport.h"
#include "tests/windows/export/ExportTestSupport.h"
#include "tests/windows/teardown/LoggedFilter.h"
#include "tests/windows/teardown/StandInGraph.h"
#include "tools/host/FramePushSource.h"
#include "tools/host/StreamWriterFilter.h"

namespace {

// Never registered.
const CLSID kCopyTransformClsid = {0x7A31C0E4, 0x52D9, 0x4B1F, {0x8E, 0x26, 0xC4, 0x0B, 0x95, 0x1D, 0x6A, 0x73}};
const LONG kBufferBytes = 4096;
// The first byte of a frame the transform fails on, and how it fails.
const uint8_t kFailingByte = 0xEE;
const HRESULT kTransformFailure = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x7E57);

// A transform on our base classes that copies video frames into a byte
// stream, and fails on a frame that starts with kFailingByte (the stream
// then stops with a runtime error). At its destruction it finds out whether
// a call is still in progress in it: its receive lock, held while a sample
// or the end of stream is processed, is then not free for another thread.
class CCopyTransform : public CTransformFilter {
 public:
  explicit CCopyTransform(const CMediaType &input) : CTransformFilter(nullptr, kCopyTransformClsid), input_(input) {
    output_.SetType(MEDIATYPE_Stream);
  }
  ~CCopyTransform() override {
    CTestEvent taken;
    std::thread probe([&] {
      ReceiveLock()->Lock();
      ReceiveLock()->Unlock();
      taken.Set();
    });
    // Well within the host's wait for the teardown, which this is part of.
    EndTheRunIfStuck(taken.WaitFor(5000), "the receive lock at the transform's destruction (a call in progress)");
    probe.join();
  }

  HRESULT CheckInputType(const CMediaType *input) override { return *input == input_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
  HRESULT CheckTransform(const CMediaType *, const CMediaType *output) override {
    return *output == output_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType *type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return type->Set(output_);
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
    const LONG length = in->GetActualDataLength();
    std::memcpy(to, from, static_cast<size_t>(length));
    // Stamped with its place in the stream, for the writer.
    REFERENCE_TIME first = written_, last = written_ + length;
    out->SetTime(&first, &last);
    written_ = last;
    return out->SetActualDataLength(length);
  }

 private:
  const CMediaType input_;
  CMediaType output_;
  REFERENCE_TIME written_ = 0;
};

TEST(StreamingTeardown, TheGraphLetGoInAStreamingThreadsNotifyIsTornDownOnThatThreadWhichEnds) {
  struct Case {
    const char *name;
    bool failing;  // the second frame fails in the transform; else both go through to the end
    LONG code;
    HRESULT reported;
  };
  const Case cases[] = {
      {"the transform's runtime error", true, EC_ERRORABORT, kTransformFailure},
      {"the writer's completion at end of stream", false, EC_COMPLETE, S_OK},
  };
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  const CMediaType frames = Rgb32Type(2, 2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CTempDirectory directory;
    const LONG objectsBefore = CUnknown::ActiveObjects();
    CTeardownLog log;
    CStandInGraph graph;
    {
      // The host's push source and stream writer around the transform.
      std::vector<FrameBytes> pushed(2, SolidFrame(2, 2, 0xFF0000FFu));
      if (c.failing) pushed[1][0] = kFailingByte;
      auto *source = new CLogged<CFramePushSource>(&log, L"source", frames, pushed, CFrameClock());
      auto *transform = new CLogged<CCopyTransform>(&log, L"transform", frames);
      auto *writer = new CLogged<CStreamWriterFilter>(&log, L"writer");
      ComPtr<IBaseFilter> sourceFilter, transformFilter, writerFilter;
      Hold(source, &sourceFilter);
      Hold(transform, &transformFilter);
      Hold(writer, &writerFilter);
      ASSERT_EQ(writer->SetFileName(directory.Wide(L"out.bin").c_str(), nullptr), S_OK);
      ASSERT_EQ(graph.AddFilter(sourceFilter.Get(), L"source"), S_OK);
      ASSERT_EQ(graph.AddFilter(transformFilter.Get(), L"transform"), S_OK);
      ASSERT_EQ(graph.AddFilter(writerFilter.Get(), L"writer"), S_OK);
      ComPtr<IPin> sourceOut, transformIn, transformOut, writerIn;
      ASSERT_EQ(graph.ConnectDirect(Pin(sourceFilter.Get(), PINDIR_OUTPUT, &sourceOut),
                                    Pin(transformFilter.Get(), PINDIR_INPUT, &transformIn), &frames),
                S_OK);
      ASSERT_EQ(graph.ConnectDirect(Pin(transformFilter.Get(), PINDIR_OUTPUT, &transformOut),
                                    Pin(writerFilter.Get(), PINDIR_INPUT, &writerIn), nullptr),
                S_OK);
      ASSERT_EQ(graph.Run(), S_OK);
    }  // the graph and the streaming thread hold the only references
    const DWORD streaming = LetGoWhileHeldInNotify(&graph, c.code, c.reported);
    for (const wchar_t *filter : {L"writer", L"transform", L"source"}) {
      SCOPED_TRACE(testing::Message() << filter);
      TeardownStep found;
      ASSERT_TRUE(log.Find(filter, "stop", &found));
      EXPECT_EQ(found.thread, streaming);
      ASSERT_TRUE(log.Find(filter, "destroyed", &found));
      EXPECT_EQ(found.thread, streaming);
    }
    EXPECT_EQ(CUnknown::ActiveObjects(), objectsBefore) << "an object was left";
  }
  CoUninitialize();
}

}  // namespace
