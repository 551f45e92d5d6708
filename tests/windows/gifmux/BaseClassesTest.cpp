// Our DirectShow base classes where the filters lean on them: media types
// that own their format, the pins' connection and streaming rules,
// enumerators, and the seeking pass-through.
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/dshow/base/PosPassThru.h"
#include "tests/windows/common/EventSinkGraph.h"
#include "tests/windows/gifmux/MuxTestSupport.h"

namespace {

TEST(MediaType, CopiesOwnTheirFormatAndMatchPartialTypes) {
  CMediaType original = GifFrameType(320, 240);
  CMediaType copy = original;
  ASSERT_NE(copy.Format(), original.Format());
  EXPECT_TRUE(copy == original);
  reinterpret_cast<VIDEOINFOHEADER *>(copy.Format())->bmiHeader.biWidth = 10;
  EXPECT_TRUE(copy != original);

  AM_MEDIA_TYPE *handedOut = CMediaType::CreateCopy(original);
  ASSERT_NE(handedOut, nullptr);
  EXPECT_TRUE(CMediaType(*handedOut) == original);
  CMediaType::Delete(handedOut);

  struct Case {
    GUID major, sub;
    bool matches;
  };
  const Case cases[] = {
      {GUID_NULL, GUID_NULL, true},
      {MEDIATYPE_Video, GUID_NULL, true},
      {GUID_NULL, MEDIASUBTYPE_GifFrame, true},
      {MEDIATYPE_Audio, GUID_NULL, false},
      {MEDIATYPE_Video, MEDIASUBTYPE_RGB32, false},
  };
  for (const Case &c : cases) {
    CMediaType partial;
    partial.SetType(c.major);
    partial.SetSubtype(c.sub);
    EXPECT_EQ(original.MatchesPartial(partial), c.matches);
  }
}

// A graph that is only its event sink: it notes what a notification finds
// and, during one, removes the filter (when given) from itself on another
// thread, as a graph may while a filter's worker reports.
class CRemovingGraph : public CEventSinkGraph {
 public:
  explicit CRemovingGraph(IBaseFilter *filter) : filter_(filter) {}

  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references_); }

  HRESULT STDMETHODCALLTYPE Notify(long code, LONG_PTR, LONG_PTR) override {
    lastCode = code;
    referencesDuringNotify = references_;
    if (!filter_) return S_OK;
    std::thread leaving([this] { filter_->JoinFilterGraph(nullptr, nullptr); });
    leaving.join();  // never done if the filter's lock were held meanwhile
    return S_OK;
  }

  std::atomic<long> references_{0};
  long lastCode = 0;
  long referencesDuringNotify = 0;

 private:
  IBaseFilter *const filter_;
};

// A filter's event goes to the graph it belongs to, referenced for the call
// and without the filter's lock, so that the graph may let the filter go
// meanwhile; a filter in no graph has nowhere to send it.
TEST(BaseFilterEvents, ANotificationHoldsTheSinkAndNotTheFilterLock) {
  CScriptedSource *source = new CScriptedSource(GifFrameType(2, 2), 64, 0);
  ComPtr<IBaseFilter> filter;
  Hold(source, &filter);
  CRemovingGraph graph(filter.Get());
  graph.AddRef();  // the graph's own reference
  ASSERT_EQ(filter->JoinFilterGraph(&graph, L"source"), S_OK);
  EXPECT_EQ(source->NotifyEvent(EC_ERRORABORT, E_FAIL, 0), S_OK);
  EXPECT_EQ(graph.lastCode, EC_ERRORABORT);
  EXPECT_GT(graph.referencesDuringNotify, 1) << "the sink was used without a reference";
  EXPECT_EQ(graph.references_, 1) << "the reference was not let go";
  EXPECT_EQ(source->NotifyEvent(EC_ERRORABORT, E_FAIL, 0), E_NOTIMPL) << "it left the graph";
}

// A transform filter's Stop holds the filter lock while it waits for the
// sample in progress, whose streaming thread may be the one reporting that
// sample's failure: the event goes out without the filter lock, or the two
// threads wait for each other for ever.
TEST(BaseFilterEvents, AnEventGoesOutWhileAHostThreadHoldsTheFilterLock) {
  CScriptedSource *source = new CScriptedSource(GifFrameType(2, 2), 64, 0);
  ComPtr<IBaseFilter> filter;
  Hold(source, &filter);
  CRemovingGraph graph(nullptr);
  graph.AddRef();
  ASSERT_EQ(filter->JoinFilterGraph(&graph, L"source"), S_OK);
  HANDLE sent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(sent, nullptr);
  std::atomic<HRESULT> result{E_PENDING};
  source->FilterLock()->Lock();  // as Stop holds it
  std::thread streaming([&] {
    result = source->NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
    SetEvent(sent);
  });
  const DWORD waited = WaitForSingleObject(sent, 10000);
  source->FilterLock()->Unlock();
  streaming.join();
  CloseHandle(sent);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the event waited for the filter lock";
  EXPECT_EQ(result.load(), S_OK);
  EXPECT_EQ(graph.lastCode, EC_ERRORABORT);
}

class BasePins : public MuxChainTest {};

TEST_F(BasePins, ConnectionAndStreamingFollowTheFilterState) {
  ComPtr<IPin> muxIn, muxOut, writerIn;
  Pin(muxFilter_.Get(), PINDIR_INPUT, &muxIn);
  Pin(muxFilter_.Get(), PINDIR_OUTPUT, &muxOut);
  Pin(writerFilter_.Get(), PINDIR_INPUT, &writerIn);
  AM_MEDIA_TYPE type = {};
  EXPECT_EQ(muxIn->ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
  // An output pin cannot take an output pin.
  EXPECT_TRUE(FAILED(muxOut->Connect(muxOut.Get(), nullptr)));

  Connect(GifFrameType(64, 64));
  EXPECT_EQ(muxOut->Connect(writerIn.Get(), nullptr), VFW_E_ALREADY_CONNECTED);
  ASSERT_EQ(muxIn->ConnectionMediaType(&type), S_OK);
  EXPECT_EQ(type.subtype, MEDIASUBTYPE_GifFrame);
  CMediaType::Free(type);

  // A stopped mux refuses samples.
  ASSERT_EQ(sourceFilter_->Pause(), S_OK);
  EXPECT_EQ(Send(RedFrame(), 0, 40), VFW_E_WRONG_STATE);
  ASSERT_EQ(sourceFilter_->Stop(), S_OK);
  ASSERT_EQ(Pause(), S_OK);
  EXPECT_EQ(muxOut->Disconnect(), VFW_E_NOT_STOPPED);
  // Flushing: samples are dropped without an error, and flow again after.
  ASSERT_EQ(muxIn->BeginFlush(), S_OK);
  EXPECT_EQ(Send(RedFrame(), 0, 40), S_FALSE);
  ASSERT_EQ(muxIn->EndFlush(), S_OK);
  EXPECT_EQ(Send(RedFrame(), 0, 40), S_OK);
  EXPECT_EQ(writer_->Samples().size(), 1u);

  ASSERT_EQ(Stop(), S_OK);
  EXPECT_EQ(muxOut->Disconnect(), S_OK);
  EXPECT_EQ(muxOut->Disconnect(), S_FALSE);
}

TEST_F(BasePins, EnumeratorsKeepTheirPlace) {
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(muxFilter_->EnumPins(pins.Out()), S_OK);
  IPin *got[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(pins->Skip(1), S_OK);
  ComPtr<IEnumPins> clone;
  ASSERT_EQ(pins->Clone(clone.Out()), S_OK);
  EXPECT_EQ(pins->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  PIN_DIRECTION direction;
  got[0]->QueryDirection(&direction);
  EXPECT_EQ(direction, PINDIR_OUTPUT);
  got[0]->Release();
  EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
  got[0]->Release();
  EXPECT_EQ(clone->Skip(1), S_FALSE);
  ASSERT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(clone->Next(2, got, &fetched), S_OK);
  for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
}

TEST_F(BasePins, SeekingPassesToTheUpstreamPin) {
  ComPtr<IPin> muxIn;
  Pin(muxFilter_.Get(), PINDIR_INPUT, &muxIn);
  HRESULT result = S_OK;
  auto *passThru = new CPosPassThru(L"test pass-through", nullptr, &result, muxIn.Get());
  ASSERT_EQ(result, S_OK);
  ComPtr<IMediaSeeking> seeking;
  ComPtr<IMediaPosition> position;
  ASSERT_EQ(passThru->NonDelegatingQueryInterface(IID_IMediaSeeking, seeking.OutVoid()), S_OK);
  ASSERT_EQ(seeking->QueryInterface(IID_IMediaPosition, position.OutVoid()), S_OK);
  LONGLONG duration = 0;
  EXPECT_EQ(seeking->GetDuration(&duration), VFW_E_NOT_CONNECTED);

  // Upstream: a scripted source whose pin reports a duration of 2.5 s.
  source_ = new CScriptedSource(GifFrameType(64, 64), 4096, 25000000);
  Hold(source_, &sourceFilter_);
  ASSERT_EQ(source_->OutputPin()->Connect(muxIn.Get(), nullptr), S_OK);
  EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 25000000);
  REFTIME seconds = 0;
  EXPECT_EQ(position->get_Duration(&seconds), S_OK);
  EXPECT_DOUBLE_EQ(seconds, 2.5);
  EXPECT_EQ(seeking->GetCurrentPosition(&duration), E_NOTIMPL);

  HRESULT noPin = S_OK;
  CPosPassThru orphan(L"no pin", nullptr, &noPin, nullptr);
  EXPECT_EQ(noPin, E_POINTER);
}

}  // namespace
