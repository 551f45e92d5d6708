/*
 * A source filter whose one pin pushes a fixed script of samples from a thread of its own. Active
 * starts the thread, Push walks the script on it, and Inactive stops it. The thread holds a
 * reference to the source's owner, so its Release may destroy filter and pin, and Inactive can
 * then run on the streaming thread itself.
 */
#include "tests/windows/teardown/StreamingSource.h"

#include <algorithm>
#include <cstring>

namespace {

// Never registered: the tests create the source themselves.
const CLSID kStreamingSourceClsid = {0x2B7D4E19, 0x6C3A, 0x4F08, {0xA5, 0x51, 0x9E, 0x0C, 0x73, 0xB2, 0x4D, 0x86}};

}  // namespace

CStreamingSource::CStreamingSource(const CMediaType &type, std::vector<StreamedSample> samples)
    : CBaseFilter(nullptr, &lock_, kStreamingSourceClsid), type_(type), samples_(std::move(samples)), pin_(this, &lock_) {}

CStreamingPin::CStreamingPin(CStreamingSource *source, CCriticalSection *lock)
    : CBaseOutputPin(source, lock, L"Out"), source_(source), thread_(nullptr), threadId_(0), stopping_(false) {}

CStreamingPin::~CStreamingPin() { Inactive(); }

HRESULT CStreamingPin::CheckMediaType(const CMediaType *type) { return *type == source_->type_ ? S_OK : S_FALSE; }

HRESULT CStreamingPin::GetMediaType(int position, CMediaType *type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(source_->type_);
}

HRESULT CStreamingPin::DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) {
  size_t largest = 1;
  // Samples of 10 and 400 bytes ask for 400; an empty script still asks for 1.
  for (const StreamedSample &sample : source_->samples_) largest = std::max(largest, sample.bytes.size());
  request->cBuffers = 2;
  request->cbBuffer = static_cast<LONG>(largest);
  ALLOCATOR_PROPERTIES granted = {};
  HRESULT hr = allocator->SetProperties(request, &granted);
  if (FAILED(hr)) return hr;
  // Push copies without checking the buffer's size, so a smaller grant is refused here.
  return granted.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CStreamingPin::Active() {
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  // An earlier Inactive left this true, which would make Push return at once.
  stopping_ = false;
  // Taken before the thread exists, as it could run to its end before CreateThread returns.
  source_->GetOwner()->AddRef();  // the thread's, released as it ends
  thread_ = CreateThread(nullptr, 0, ThreadEntry, this, 0, &threadId_);
  if (thread_) return S_OK;
  source_->GetOwner()->Release();
  CBaseOutputPin::Inactive();
  return E_FAIL;
}

HRESULT CStreamingPin::Inactive() {
  stopping_ = true;
  // Decommitting first releases a thread that waits for a free buffer.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (thread_) {
    // A thread waiting for its own end would never wake; this is the case when its call into the
    // graph leads to the teardown.
    if (GetCurrentThreadId() != threadId_) WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  return hr;
}

DWORD WINAPI CStreamingPin::ThreadEntry(void *pin) {
  // Kept in a local, so nothing of the pin is read once the Release has run.
  IUnknown *owner = static_cast<CStreamingPin *>(pin)->source_->GetOwner();
  static_cast<CStreamingPin *>(pin)->Push();
  owner->Release();  // may be the last: the filter goes with it
  return 0;
}

void CStreamingPin::Push() {
  for (const StreamedSample &scripted : source_->samples_) {
    if (stopping_) return;
    IMediaSample *sample = nullptr;
    // This also fails once Inactive has decommitted the allocator, which ends a thread that was
    // waiting here.
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) return;
    BYTE *data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, scripted.bytes.data(), scripted.bytes.size());
    sample->SetActualDataLength(static_cast<LONG>(scripted.bytes.size()));
    REFERENCE_TIME start = scripted.start, stop = scripted.stop;
    sample->SetTime(&start, &stop);
    if (scripted.carried) sample->SetMediaType(const_cast<CMediaType *>(scripted.carried));
    // Any result but S_OK ends the script without an end of stream, including S_FALSE, by which
    // downstream declines more data.
    const HRESULT hr = Deliver(sample);
    sample->Release();
    // A failure downstream reported itself.
    if (hr != S_OK) return;
  }
  if (!stopping_) DeliverEndOfStream();
}
