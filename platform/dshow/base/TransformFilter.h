// A one-input, one-output filter that turns each input sample into an
// output sample: the pins "XForm In" and "XForm Out", allocator
// negotiation, state changes with streaming start and stop, flushing and
// end of stream passed downstream. Derived filters give the type checks,
// the buffer sizing and the transform itself.
#pragma once

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/MediaType.h"
#include "support/CriticalSection.h"

class CTransformInputPin;
class CTransformOutputPin;

class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(IUnknown *outer, REFCLSID clsid);
  ~CTransformFilter() override;

  int GetPinCount() override { return 2; }
  // 0: the input pin, 1: the output pin (both made on first use); null when
  // they cannot be allocated.
  CBasePin *GetPin(int n) override;

  // Stop makes both pins inactive first, then, under the receive lock so
  // that no sample is in the transform, calls StopStreaming.
  HRESULT STDMETHODCALLTYPE Stop() override;
  // From stopped, with both pins connected, calls StartStreaming first.
  HRESULT STDMETHODCALLTYPE Pause() override;

  // S_OK when the input pin may connect with this type.
  virtual HRESULT CheckInputType(const CMediaType *input) = 0;
  // S_OK when the output type goes with the input type.
  virtual HRESULT CheckTransform(const CMediaType *input, const CMediaType *output) = 0;
  // The output types the filter proposes, as CBasePin::GetMediaType.
  virtual HRESULT GetMediaType(int position, CMediaType *type) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) = 0;
  // Fills out from in. S_OK delivers out; S_FALSE drops it (the sample
  // leaves nothing downstream); a failure stops the stream with an error.
  virtual HRESULT Transform(IMediaSample *in, IMediaSample *out) = 0;

  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }

  // Connection hooks, called by the pins.
  virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType *type);
  virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin *pin);
  virtual HRESULT BreakConnect(PIN_DIRECTION direction);
  virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin *receivePin);

  // Streaming calls from the input pin, after its checks, under the
  // receive lock. Receive gets an output sample, transforms and delivers.
  virtual HRESULT Receive(IMediaSample *sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  bool BothPinsConnected() const;
  CTransformInputPin *InputPin() const { return input_; }
  CTransformOutputPin *OutputPin() const { return output_; }
  CCriticalSection *ReceiveLock() { return &receiveLock_; }

 protected:
  // An output sample for in from the output allocator, with in's times,
  // media times and sync, preroll and discontinuity flags, and in's media
  // type when in carries one.
  HRESULT InitializeOutputSample(IMediaSample *in, IMediaSample **out);
  // An output sample for in, transformed: S_OK with *out to deliver and
  // release; S_FALSE (*out null) when the transform drops it; a failure
  // (*out null), reported as the filter's where it is.
  HRESULT TransformSample(IMediaSample *in, IMediaSample **out);

  // The filter lock (given to the base class and both pins) and the
  // receive lock (held while a sample or end of stream is processed).
  CCriticalSection filterLock_;
  CCriticalSection receiveLock_;

 private:
  bool MakePins();

  CTransformInputPin *input_;
  CTransformOutputPin *output_;
};
