// "XForm In": hands its type checks and connection steps to the transform
// filter and processes samples, end of stream and flushes through it.
#pragma once

#include "platform/dshow/base/BaseInputPin.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
 public:
  CTransformInputPin(CTransformFilter *filter, CCriticalSection *lock);

  HRESULT CheckMediaType(const CMediaType *type) override;
  HRESULT SetMediaType(const CMediaType *type) override;
  HRESULT CheckConnect(IPin *pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin *receivePin) override;

  HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  CTransformFilter *const transform_;
};
