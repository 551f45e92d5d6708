/*
 * Streams a list of frames held in memory out of one DirectShow output pin. Active starts a thread
 * that runs Push, which has FillFrame copy each frame into a sample, delivers it and closes with
 * the end of the stream; Inactive stops the thread and waits for it. stopping_ carries the stop
 * request to the thread, and delivered_ counts the frames accepted since the last Active.
 */
#include "tools/host/FramePushSource.h"

#include <algorithm>
#include <cstring>

// {6F4A3B2C-1D0E-4F5A-8B7C-9D8E7F6A5B4C}: the host's own class, never
// registered.
static const CLSID kFramePushSourceClsid = {
    0x6F4A3B2C, 0x1D0E, 0x4F5A, {0x8B, 0x7C, 0x9D, 0x8E, 0x7F, 0x6A, 0x5B, 0x4C}};

CFramePushSource::CFramePushSource(const CMediaType &type, std::vector<FrameBytes> frames, const CFrameClock &clock)
    : CBaseFilter(nullptr, &lock_, kFramePushSourceClsid),
      type_(type),
      frames_(std::move(frames)),
      clock_(clock),
      delivered_(0),
      pin_(this, &lock_) {}

CFramePushPin::CFramePushPin(CFramePushSource *source, CCriticalSection *lock)
    : CBaseOutputPin(source, lock, L"Output"), source_(source), thread_(nullptr), threadId_(0), stopping_(false) {}

CFramePushPin::~CFramePushPin() { Inactive(); }

HRESULT CFramePushPin::CheckMediaType(const CMediaType *type) {
  return *type == source_->type_ ? S_OK : S_FALSE;
}

HRESULT CFramePushPin::GetMediaType(int position, CMediaType *type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(source_->type_);
}

HRESULT CFramePushPin::DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) {
  // Starts at 1 so that no zero-sized buffer is requested when the frames are all empty or there
  // are none.
  size_t largest = 1;
  for (const FrameBytes &frame : source_->frames_) largest = std::max(largest, frame.size());
  if (largest > 0x7FFFFFFF) return E_INVALIDARG;
  request->cBuffers = std::max<LONG>(request->cBuffers, 2);
  request->cbBuffer = std::max<LONG>(request->cbBuffer, static_cast<LONG>(largest));
  ALLOCATOR_PROPERTIES granted = {};
  HRESULT hr = allocator->SetProperties(request, &granted);
  if (FAILED(hr)) return hr;
  return granted.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CFramePushPin::Active() {
  // The base class commits the allocator, without which the thread's GetDeliveryBuffer would fail,
  // so it goes before CreateThread.
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  stopping_ = false;
  source_->delivered_ = 0;
  source_->GetOwner()->AddRef();  // the thread's, released as it ends
  thread_ = CreateThread(nullptr, 0, ThreadEntry, this, 0, &threadId_);
  if (!thread_) {
    DWORD error = GetLastError();
    source_->GetOwner()->Release();
    CBaseOutputPin::Inactive();
    return HRESULT_FROM_WIN32(error);
  }
  return S_OK;
}

HRESULT CFramePushPin::Inactive() {
  // Set before the decommit, so that a thread whose GetDeliveryBuffer fails because of it finds
  // stopping_ set and raises no EC_ERRORABORT.
  stopping_ = true;
  // Decommitting first releases a thread that waits for a free buffer.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (thread_) {
    // The thread's own Release can destroy the filter, and the pin's destructor then gets here on
    // that thread, which would wait for itself forever.
    if (GetCurrentThreadId() != threadId_) WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  return hr;
}

DWORD WINAPI CFramePushPin::ThreadEntry(void *pin) {
  IUnknown *owner = static_cast<CFramePushPin *>(pin)->source_->GetOwner();
  static_cast<CFramePushPin *>(pin)->Push();
  owner->Release();  // may be the last: the filter goes with it
  return 0;
}

void CFramePushPin::Push() {
  for (size_t i = 0; i < source_->frames_.size(); ++i) {
    if (stopping_) return;
    IMediaSample *sample = nullptr;
    HRESULT hr = FillFrame(i, &sample);
    if (FAILED(hr)) {
      // This source's own failure, unless the graph is stopping.
      if (!stopping_ && !StoppedDelivery(hr)) source_->NotifyEvent(EC_ERRORABORT, hr, 0);
      return;
    }
    hr = Deliver(sample);
    sample->Release();
    // S_FALSE asks for no more; a failure downstream reported itself.
    if (hr != S_OK) return;
    ++source_->delivered_;
  }
  // Reached only when every frame was accepted; an empty list comes straight here.
  if (!stopping_) DeliverEndOfStream();
}

// On success the caller must release the sample; on failure there is nothing left to release.
HRESULT CFramePushPin::FillFrame(size_t index, IMediaSample **sample) {
  const FrameBytes &frame = source_->frames_[index];
  HRESULT hr = GetDeliveryBuffer(sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE *data = nullptr;
  hr = (*sample)->GetPointer(&data);
  if (SUCCEEDED(hr) && static_cast<size_t>((*sample)->GetSize()) < frame.size()) hr = VFW_E_BUFFER_OVERFLOW;
  if (FAILED(hr)) {
    (*sample)->Release();
    *sample = nullptr;
    return hr;
  }
  if (!frame.empty()) std::memcpy(data, frame.data(), frame.size());
  (*sample)->SetActualDataLength(static_cast<LONG>(frame.size()));
  // Each frame stops where the next one starts: at 100 ms a frame, index 2 runs from 2000000 to
  // 3000000 in 100 ns units.
  REFERENCE_TIME start = source_->clock_.Start(index);
  REFERENCE_TIME stop = source_->clock_.Start(index + 1);
  (*sample)->SetTime(&start, &stop);
  (*sample)->SetSyncPoint(TRUE);
  (*sample)->SetDiscontinuity(index == 0);
  return S_OK;
}
