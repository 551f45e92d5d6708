#include "platform/dshow/base/TransformFilter.h"

#include <new>

#include "platform/dshow/base/TransformInputPin.h"
#include "platform/dshow/base/TransformOutputPin.h"
#include "support/ScopedLock.h"

CTransformFilter::CTransformFilter(IUnknown *outer, REFCLSID clsid)
    : CBaseFilter(outer, &filterLock_, clsid), input_(nullptr), output_(nullptr) {}

CTransformFilter::~CTransformFilter() {
  delete input_;
  delete output_;
}

// A pin that was made stays even if the other allocation fails, so a later call retries only the
// missing one.
bool CTransformFilter::MakePins() {
  CScopedLock hold(&filterLock_, true);
  if (!input_) input_ = new (std::nothrow) CTransformInputPin(this, &filterLock_);
  if (!output_) output_ = new (std::nothrow) CTransformOutputPin(this, &filterLock_);
  return input_ && output_;
}

bool CTransformFilter::BothPinsConnected() const {
  return input_ && output_ && input_->IsConnected() && output_->IsConnected();
}

CBasePin *CTransformFilter::GetPin(int n) {
  if (!MakePins()) return nullptr;
  if (n == 0) return input_;
  if (n == 1) return output_;
  return nullptr;
}

// Each step runs even when an earlier one failed, so the filter still stops; the first failure is
// what the caller gets.
HRESULT STDMETHODCALLTYPE CTransformFilter::Stop() {
  CScopedLock hold(&filterLock_, true);
  if (IsStopped()) return S_OK;
  bool streaming = BothPinsConnected();
  // Inactive pins refuse new samples and release a streaming thread that
  // waits for an output buffer; the receive lock then waits for the sample
  // in progress.
  HRESULT result = S_OK;
  if (input_) result = input_->Inactive();
  if (output_) {
    HRESULT hr = output_->Inactive();
    if (SUCCEEDED(result)) result = hr;
  }
  // Taken only after the pins are inactive: a streaming thread may hold this lock while it waits
  // for an output buffer, and waiting for it earlier could deadlock.
  CScopedLock streamHold(&receiveLock_, true);
  if (streaming) {
    HRESULT hr = StopStreaming();
    if (SUCCEEDED(result)) result = hr;
  }
  HRESULT hr = CBaseFilter::Stop();
  return SUCCEEDED(result) ? hr : result;
}

HRESULT STDMETHODCALLTYPE CTransformFilter::Pause() {
  CScopedLock hold(&filterLock_, true);
  // Going from running to paused skips this, so StartStreaming is not repeated in mid-stream.
  if (IsStopped() && BothPinsConnected()) {
    HRESULT hr = StartStreaming();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType *) { return S_OK; }

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin *) { return S_OK; }

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin *) { return S_OK; }

// On success the caller owns the reference in *out; on failure *out is null.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample *in, IMediaSample **out) {
  *out = nullptr;
  IMediaSample *sample = nullptr;
  HRESULT hr = output_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  if (!sample) return E_UNEXPECTED;

  // A fresh sample carries no times or type: only what in has is copied.
  REFERENCE_TIME start = 0, stop = 0;
  hr = in->GetTime(&start, &stop);
  // VFW_S_NO_STOP_TIME is a success code with only start valid, so the stop is passed as null.
  if (hr == S_OK || hr == VFW_S_NO_STOP_TIME) sample->SetTime(&start, hr == S_OK ? &stop : nullptr);
  LONGLONG mediaStart = 0, mediaStop = 0;
  if (in->GetMediaTime(&mediaStart, &mediaStop) == S_OK) sample->SetMediaTime(&mediaStart, &mediaStop);
  // These queries answer no with S_FALSE, which SUCCEEDED would accept, hence the comparison with
  // S_OK.
  sample->SetSyncPoint(in->IsSyncPoint() == S_OK);
  sample->SetPreroll(in->IsPreroll() == S_OK);
  sample->SetDiscontinuity(in->IsDiscontinuity() == S_OK);
  AM_MEDIA_TYPE *carried = nullptr;
  if (in->GetMediaType(&carried) == S_OK && carried) {
    sample->SetMediaType(carried);
    CMediaType::Delete(carried);
  }
  *out = sample;
  return S_OK;
}

HRESULT CTransformFilter::TransformSample(IMediaSample *in, IMediaSample **out) {
  HRESULT hr = InitializeOutputSample(in, out);
  if (FAILED(hr)) {
    // No output buffer is this filter's failure, unless the graph stops.
    if (!CBaseOutputPin::StoppedDelivery(hr)) input_->SetRuntimeError(hr);
    return hr;
  }
  hr = Transform(in, *out);
  if (hr == S_OK) return S_OK;
  (*out)->Release();
  *out = nullptr;
  if (FAILED(hr)) input_->SetRuntimeError(hr);
  return FAILED(hr) ? hr : S_FALSE;
}

HRESULT CTransformFilter::Receive(IMediaSample *sample) {
  IMediaSample *out = nullptr;
  HRESULT hr = TransformSample(sample, &out);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  hr = output_->Deliver(out);
  out->Release();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() { return output_->DeliverEndOfStream(); }

HRESULT CTransformFilter::BeginFlush() { return output_->DeliverBeginFlush(); }

HRESULT CTransformFilter::EndFlush() { return output_->DeliverEndFlush(); }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return output_->DeliverNewSegment(start, stop, rate);
}
