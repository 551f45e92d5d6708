/*
 * Ends a test's filter chain by storing a copy of each sample its pin accepts. Receive runs on the
 * delivering thread, lets the base class decide first, then gathers the sample's properties and
 * appends them to the filter's list, which Samples copies out. Both hold samplesLock_, which is
 * separate from the filter's lock_, while touching the list.
 */
#include "tests/windows/common/RecordingSink.h"

#include "support/ScopedLock.h"

namespace {

// Never registered: the tests create the sink themselves.
const CLSID kRecordingSinkClsid = {0x8D3F5A21, 0x4C7E, 0x4B90, {0xA6, 0x12, 0x5E, 0x0B, 0x9C, 0x33, 0x71, 0xD4}};

}  // namespace

CRecordingSinkPin::CRecordingSinkPin(CRecordingSink *sink, CCriticalSection *lock, const GUID &major,
                                     const GUID &subtype)
    : CBaseInputPin(sink, lock, L"In"), sink_(sink), major_(major), subtype_(subtype) {}

HRESULT CRecordingSinkPin::CheckMediaType(const CMediaType *type) {
  return type->majortype == major_ && (subtype_ == GUID_NULL || type->subtype == subtype_) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CRecordingSinkPin::Receive(IMediaSample *sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // S_FALSE is a success code but also ends here, so such a sample is not recorded and the sender
  // sees the result.
  if (hr != S_OK) return hr;
  ReceivedSample received;
  // Only S_OK counts: a sample with a start but no stop answers VFW_S_NO_STOP_TIME and is recorded
  // as untimed.
  received.timed = sample->GetTime(&received.start, &received.stop) == S_OK;
  received.hasMediaTimes = sample->GetMediaTime(&received.mediaStart, &received.mediaStop) == S_OK;
  received.syncPoint = sample->IsSyncPoint() == S_OK;
  AM_MEDIA_TYPE *carried = nullptr;
  if (sample->GetMediaType(&carried) == S_OK && carried) {
    received.carriesType = true;
    received.type = *carried;
    CMediaType::Delete(carried);
  }
  BYTE *data = nullptr;
  if (SUCCEEDED(sample->GetPointer(&data)) && data && sample->GetActualDataLength() > 0)
    received.bytes.assign(data, data + sample->GetActualDataLength());
  CScopedLock hold(&sink_->samplesLock_, true);
  sink_->samples_.push_back(received);
  return S_OK;
}

CRecordingSink::CRecordingSink(const GUID &major, const GUID &subtype)
    : CBaseFilter(nullptr, &lock_, kRecordingSinkClsid), pin_(this, &lock_, major, subtype) {}

std::vector<ReceivedSample> CRecordingSink::Samples() {
  CScopedLock hold(&samplesLock_, true);
  return samples_;
}
