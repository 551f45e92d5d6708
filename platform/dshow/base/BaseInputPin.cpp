/*
 * Screens what arrives at an input pin before a derived pin processes it, and keeps the allocator
 * agreed with the upstream pin. Receive and EndOfStream both go through CheckStreaming, which
 * reads two atomic flags, so a streaming thread needs no lock for it. Flush calls, Inactive and
 * SetRuntimeError change those flags. The allocator is held by one reference, taken in
 * GetAllocator or NotifyAllocator and given up in BreakConnect or the destructor.
 */
#include "platform/dshow/base/BaseInputPin.h"

#include "platform/dshow/base/BaseFilter.h"
#include "support/ScopedLock.h"

CBaseInputPin::CBaseInputPin(CBaseFilter *filter, CCriticalSection *lock, const WCHAR *name)
    : CBasePin(filter, lock, name, PINDIR_INPUT),
      allocator_(nullptr),
      flushing_(false),
      runtimeError_(false) {}

CBaseInputPin::~CBaseInputPin() {
  if (allocator_) allocator_->Release();
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin *>(this), out);
  return CBasePin::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocator(IMemAllocator **allocator) {
  if (!allocator) return E_POINTER;
  CScopedLock hold(lock_, true);
  *allocator = nullptr;
  // The system allocator is made on the first request and kept, so later calls return the same
  // object until NotifyAllocator replaces it or the connection is broken.
  if (!allocator_) {
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  reinterpret_cast<void **>(&allocator_));
    if (FAILED(hr)) {
      allocator_ = nullptr;
      return hr;
    }
  }
  *allocator = allocator_;
  allocator_->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NotifyAllocator(IMemAllocator *allocator, BOOL) {
  if (!allocator) return E_POINTER;
  CScopedLock hold(lock_, true);
  // Upstream may hand back the very allocator that GetAllocator gave it, so the new reference is
  // taken before the old one is dropped.
  allocator->AddRef();
  if (allocator_) allocator_->Release();
  allocator_ = allocator;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  // The order decides the answer: a pin that is both flushing and failed returns S_FALSE, not the
  // error.
  if (flushing_) return S_FALSE;
  if (runtimeError_) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

void CBaseInputPin::SetRuntimeError(HRESULT hr) {
  // Set before the event goes out, so that samples arriving while the graph handles it are already
  // refused.
  runtimeError_ = true;
  Filter()->NotifyEvent(EC_ERRORABORT, hr, 0);
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::Receive(IMediaSample *sample) {
  if (!sample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  // Compared with S_OK rather than tested by FAILED, because S_FALSE (flushing) must stop the
  // sample too.
  if (hr != S_OK) return hr;
  AM_MEDIA_TYPE *carried = nullptr;
  // A sample carries a type only when the format changes. The block returned belongs to this
  // caller, so it is freed whether or not the type is accepted.
  if (sample->GetMediaType(&carried) == S_OK && carried) {
    CMediaType changed(*carried);
    CMediaType::Delete(carried);
    if (CheckMediaType(&changed) != S_OK) {
      SetRuntimeError(VFW_E_TYPE_NOT_ACCEPTED);
      return VFW_E_INVALIDMEDIATYPE;
    }
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveMultiple(IMediaSample **samples, LONG count, LONG *processed) {
  if (!samples || !processed) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  // Counts only accepted samples: if the third of five is refused, processed ends at 2 and the
  // third's result is returned. A count of zero gives S_OK.
  while (*processed < count) {
    hr = Receive(samples[*processed]);
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

// S_OK here means that Receive may block.
HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveCanBlock() { return S_OK; }

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndOfStream() { return CheckStreaming(); }

HRESULT STDMETHODCALLTYPE CBaseInputPin::BeginFlush() {
  CScopedLock hold(lock_, true);
  flushing_ = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndFlush() {
  CScopedLock hold(lock_, true);
  flushing_ = false;
  runtimeError_ = false;
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  flushing_ = false;
  runtimeError_ = false;
  return allocator_ ? allocator_->Decommit() : S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
  if (allocator_) {
    allocator_->Decommit();
    allocator_->Release();
    allocator_ = nullptr;
  }
  return S_OK;
}
