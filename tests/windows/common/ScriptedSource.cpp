/*
 * Drives a filter under test from the test's own thread: Send fills one allocator buffer, stamps
 * it and passes it to the connected pin, and End signals the end of the stream. The source holds
 * the media type, buffer size and duration, all fixed at construction, and its pin reads them when
 * negotiating a connection or answering a duration query. A connection must have settled the
 * allocator before Send can get a buffer.
 */
#include "tests/windows/common/ScriptedSource.h"

#include <cstring>

namespace {

// Never registered: the tests create the source themselves.
const CLSID kScriptedSourceClsid = {0x5E0C1A7B, 0x93D2, 0x4C61, {0x9A, 0x1E, 0x27, 0x4B, 0x8C, 0x60, 0xD3, 0x15}};

}  // namespace

CScriptedSource::CScriptedSource(const CMediaType &type, LONG bufferBytes, REFERENCE_TIME duration)
    : CBaseFilter(nullptr, &lock_, kScriptedSourceClsid),
      type_(type),
      bufferBytes_(bufferBytes),
      duration_(duration),
      pin_(this, &lock_) {}

HRESULT CScriptedSource::Send(const void *data, LONG length, const REFERENCE_TIME *start,
                              const REFERENCE_TIME *stop, const AM_MEDIA_TYPE *carried,
                              const LONGLONG *mediaTimes, DWORD flags) {
  IMediaSample *sample = nullptr;
  // With no flags set this can block while the receiver still holds both buffers.
  HRESULT hr = pin_.GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE *buffer = nullptr;
  hr = sample->GetPointer(&buffer);
  // From here a failure only skips steps, so every path reaches the Release below.
  if (SUCCEEDED(hr) && length > sample->GetSize()) hr = VFW_E_BUFFER_OVERFLOW;
  if (SUCCEEDED(hr)) {
    // Skipping the copy for an empty sample lets data be null.
    if (length > 0) std::memcpy(buffer, data, static_cast<size_t>(length));
    sample->SetActualDataLength(length);
    // Buffers are reused, so null times, a null type and false flags are passed on as well, to
    // clear what an earlier sample left.
    sample->SetTime(const_cast<REFERENCE_TIME *>(start), const_cast<REFERENCE_TIME *>(stop));
    sample->SetMediaType(const_cast<AM_MEDIA_TYPE *>(carried));
    sample->SetSyncPoint((flags & AM_SAMPLE_SPLICEPOINT) != 0);
    sample->SetDiscontinuity((flags & AM_SAMPLE_DATADISCONTINUITY) != 0);
    if (mediaTimes) {
      LONGLONG mediaStart = mediaTimes[0], mediaStop = mediaTimes[1];
      sample->SetMediaTime(&mediaStart, &mediaStop);
    }
    hr = pin_.Deliver(sample);
  }
  sample->Release();
  return hr;
}

HRESULT CScriptedSource::End() { return pin_.DeliverEndOfStream(); }

CScriptedPin::CScriptedPin(CScriptedSource *source, CCriticalSection *lock)
    : CBaseOutputPin(source, lock, L"Out"), source_(source), seeking_(this) {}

HRESULT STDMETHODCALLTYPE CScriptedPin::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking *>(&seeking_), out);
  return CBaseOutputPin::NonDelegatingQueryInterface(iid, out);
}

HRESULT CScriptedPin::CheckMediaType(const CMediaType *type) { return *type == source_->type_ ? S_OK : S_FALSE; }

// Position 0 is the one type offered; a later position ends the enumeration with a success code,
// while a negative one is an error.
HRESULT CScriptedPin::GetMediaType(int position, CMediaType *type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(source_->type_);
}

// Overwrites whatever the downstream pin requested. The allocator may grant another size: for 100
// bytes wanted, 128 passes and 64 fails the connection.
HRESULT CScriptedPin::DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) {
  request->cBuffers = 2;
  request->cbBuffer = source_->bufferBytes_;
  ALLOCATOR_PROPERTIES granted = {};
  HRESULT hr = allocator->SetProperties(request, &granted);
  if (FAILED(hr)) return hr;
  return granted.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

CScriptedPin::CSeeking::CSeeking(CScriptedPin *pin) : CNestedInterface<IMediaSeeking>(pin->GetOwner()), pin_(pin) {}

HRESULT STDMETHODCALLTYPE CScriptedPin::CSeeking::GetCapabilities(DWORD *capabilities) {
  if (!capabilities) return E_POINTER;
  *capabilities = AM_SEEKING_CanGetDuration;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CScriptedPin::CSeeking::IsFormatSupported(const GUID *format) {
  // A null format is answered as unsupported, not as a pointer error.
  return format && *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CScriptedPin::CSeeking::GetDuration(LONGLONG *duration) {
  if (!duration) return E_POINTER;
  *duration = pin_->source_->duration_;
  return S_OK;
}
