#include "platform/dshow/base/TransformInputPin.h"

#include "platform/dshow/base/ComPtr.h"
#include "platform/dshow/base/TransformFilter.h"
#include "support/ScopedLock.h"

CTransformInputPin::CTransformInputPin(CTransformFilter *filter, CCriticalSection *lock)
    : CBaseInputPin(filter, lock, L"XForm In"), transform_(filter) {}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType *type) { return transform_->CheckInputType(type); }

// The base pin stores the type first, so the filter's hook runs only once that has succeeded.
HRESULT CTransformInputPin::SetMediaType(const CMediaType *type) {
  HRESULT hr = CBaseInputPin::SetMediaType(type);
  return FAILED(hr) ? hr : transform_->SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::CheckConnect(IPin *pin) {
  HRESULT hr = transform_->CheckConnect(PINDIR_INPUT, pin);
  return FAILED(hr) ? hr : CBaseInputPin::CheckConnect(pin);
}

// The hook's result is ignored, so a filter cannot keep the pin from disconnecting.
HRESULT CTransformInputPin::BreakConnect() {
  transform_->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin *receivePin) {
  HRESULT hr = transform_->CompleteConnect(PINDIR_INPUT, receivePin);
  return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(receivePin);
}

// A runtime error, or an event downstream, may lead the host to let the
// graph go while this thread reports it: the graph then stops and releases
// the filter on this thread, inside this call. The filter is held (a pin's
// references are its filter's) until the call, and the receive lock with
// it, is done, and goes then.
HRESULT STDMETHODCALLTYPE CTransformInputPin::Receive(IMediaSample *sample) {
  const CBlockReference alive(GetOwner());
  // Checked under the receive lock: Stop takes it after the pins went
  // inactive, so a sample that passes here is transformed before the
  // streaming stops, and none after. A Stop on this thread passes it.
  CScopedLock hold(transform_->ReceiveLock(), true);
  HRESULT hr = CBaseInputPin::Receive(sample);
  return hr == S_OK ? transform_->Receive(sample) : hr;
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::EndOfStream() {
  const CBlockReference alive(GetOwner());  // as for Receive
  CScopedLock hold(transform_->ReceiveLock(), true);
  HRESULT hr = CheckStreaming();
  return hr == S_OK ? transform_->EndOfStream() : hr;
}

// Waiting for the receive lock here could block on the very sample that the flush is meant to
// release.
HRESULT STDMETHODCALLTYPE CTransformInputPin::BeginFlush() {
  CScopedLock hold(lock_, true);
  if (!transform_->BothPinsConnected()) return VFW_E_NOT_CONNECTED;
  // Refuse new samples first, then flush downstream so that a sample held
  // there returns.
  HRESULT hr = CBaseInputPin::BeginFlush();
  return FAILED(hr) ? hr : transform_->BeginFlush();
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::EndFlush() {
  CScopedLock hold(lock_, true);
  if (!transform_->BothPinsConnected()) return VFW_E_NOT_CONNECTED;
  // The reverse of BeginFlush: downstream leaves the flush first, so that it is ready before this
  // pin accepts samples again.
  HRESULT hr = transform_->EndFlush();
  return FAILED(hr) ? hr : CBaseInputPin::EndFlush();
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBaseInputPin::NewSegment(start, stop, rate);
  return transform_->NewSegment(start, stop, rate);
}
