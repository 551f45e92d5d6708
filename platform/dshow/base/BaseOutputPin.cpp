/*
 * Connects to a downstream input pin, settles which allocator supplies the buffers, and forwards
 * samples and stream events. CheckConnect comes first, since it obtains the input_ that the
 * negotiation in CompleteConnect calls; Active then commits the chosen allocator, Inactive
 * decommits it, and BreakConnect lets go of both. Samples travel through IMemInputPin, while end
 * of stream, flushes and segments go to the peer's IPin.
 */
#include "platform/dshow/base/BaseOutputPin.h"

CBaseOutputPin::CBaseOutputPin(CBaseFilter *filter, CCriticalSection *lock, const WCHAR *name)
    : CBasePin(filter, lock, name, PINDIR_OUTPUT), input_(nullptr), allocator_(nullptr) {}

// In a destructor the virtual call resolves to this class's own BreakConnect, which does nothing
// for pointers that are already null.
CBaseOutputPin::~CBaseOutputPin() { BreakConnect(); }

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator **allocator) {
  return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          reinterpret_cast<void **>(allocator));
}

HRESULT CBaseOutputPin::CheckConnect(IPin *pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  // An earlier attempt may have got this far and then failed; its reference is dropped before
  // input_ is overwritten.
  if (input_) input_->Release();
  input_ = nullptr;
  hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&input_));
  if (FAILED(hr)) {
    input_ = nullptr;
    return VFW_E_NO_TRANSPORT;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin *) { return DecideAllocator(); }

HRESULT CBaseOutputPin::DecideAllocator() {
  ALLOCATOR_PROPERTIES request = {};
  // The result is ignored, as a pin may state no requirements (CBaseInputPin returns E_NOTIMPL).
  // The request then stays all zero, and the alignment is raised to 1, which asks for nothing
  // special.
  input_->GetAllocatorRequirements(&request);
  if (request.cbAlign == 0) request.cbAlign = 1;

  IMemAllocator *allocator = nullptr;
  HRESULT hr = input_->GetAllocator(&allocator);
  if (SUCCEEDED(hr) && allocator) {
    hr = TryAllocator(allocator, request);
    // TryAllocator takes a reference of its own on success, so the local one is released in both
    // cases.
    allocator->Release();
    if (SUCCEEDED(hr)) return hr;
  }
  allocator = nullptr;
  hr = InitAllocator(&allocator);
  // A success code that comes with a null allocator is reported as VFW_E_NO_ALLOCATOR, so that it
  // cannot pass for an agreement.
  if (FAILED(hr) || !allocator) return FAILED(hr) ? hr : VFW_E_NO_ALLOCATOR;
  hr = TryAllocator(allocator, request);
  allocator->Release();
  return hr;
}

// The request is passed by value, so whatever DecideBufferSize changes for the downstream
// allocator does not reach the second attempt. The member is replaced only after both the sizing
// and the downstream pin have agreed.
HRESULT CBaseOutputPin::TryAllocator(IMemAllocator *allocator, ALLOCATOR_PROPERTIES request) {
  HRESULT hr = DecideBufferSize(allocator, &request);
  if (FAILED(hr)) return hr;
  hr = input_->NotifyAllocator(allocator, FALSE);
  if (FAILED(hr)) return hr;
  allocator->AddRef();
  if (allocator_) allocator_->Release();
  allocator_ = allocator;
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (allocator_) {
    // The downstream pin may hold its own reference, so releasing alone might not end the
    // allocator's use; decommitting makes a thread waiting in GetBuffer return.
    allocator_->Decommit();
    allocator_->Release();
    allocator_ = nullptr;
  }
  if (input_) input_->Release();
  input_ = nullptr;
  return S_OK;
}

// Activating without an allocator is an error, as no sample could be supplied, whereas Inactive
// has nothing to undo then and succeeds.
HRESULT CBaseOutputPin::Active() { return allocator_ ? allocator_->Commit() : VFW_E_NO_ALLOCATOR; }

HRESULT CBaseOutputPin::Inactive() { return allocator_ ? allocator_->Decommit() : S_OK; }

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample **sample, REFERENCE_TIME *start, REFERENCE_TIME *stop,
                                          DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  if (!allocator_) return VFW_E_NO_ALLOCATOR;
  return allocator_->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample *sample) {
  // The downstream result is returned unchanged, S_FALSE included, so a caller that must notice a
  // flush has to compare with S_OK.
  return input_ ? input_->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  IPin *peer = GetConnected();
  return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  IPin *peer = GetConnected();
  return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  IPin *peer = GetConnected();
  return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  IPin *peer = GetConnected();
  return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}
