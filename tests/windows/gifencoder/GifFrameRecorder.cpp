/*
 * Copies what each accepted GIF frame sample holds into a list on the filter, in arrival order, so
 * a test can inspect it after the sample is gone.
 */
#include "tests/windows/gifencoder/GifFrameRecorder.h"

#include "animux/AnimatedGifInterfaces.h"

namespace {

// Never registered: the tests create the recorder themselves.
const CLSID kRecorderClsid = {0x3A9C5E21, 0x0B7D, 0x4F86, {0xA1, 0x5C, 0x6E, 0x2D, 0x90, 0x4B, 0x7F, 0x13}};

}  // namespace

CGifFrameRecorder::CGifFrameRecorder() : CBaseFilter(nullptr, &lock_, kRecorderClsid), pin_(this, &lock_) {}

CGifFrameRecorderPin::CGifFrameRecorderPin(CGifFrameRecorder *recorder, CCriticalSection *lock)
    : CBaseInputPin(recorder, lock, L"In"), recorder_(recorder) {}

HRESULT CGifFrameRecorderPin::CheckMediaType(const CMediaType *type) {
  // The format type is not looked at, so a GIF frame type without a format block passes too.
  return type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_GifFrame ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CGifFrameRecorderPin::Receive(IMediaSample *sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Any other code, S_FALSE included, goes back upstream unchanged and nothing is recorded.
  if (hr != S_OK) return hr;
  RecordedFrame frame;
  BYTE *data = nullptr;
  if (SUCCEEDED(sample->GetPointer(&data)) && sample->GetActualDataLength() > 0) {
    frame.bytes.assign(data, data + sample->GetActualDataLength());
  }
  // A sample with only a start time gives VFW_S_NO_STOP_TIME, a success code, and so counts as
  // untimed.
  frame.timed = sample->GetTime(&frame.start, &frame.stop) == S_OK;
  AM_MEDIA_TYPE *carried = nullptr;
  if (sample->GetMediaType(&carried) == S_OK && carried) {
    frame.carriesType = true;
    frame.type.Set(*carried);
    // GetMediaType hands out a type the caller must free.
    CMediaType::Delete(carried);
  }
  recorder_->frames_.push_back(std::move(frame));
  return S_OK;
}
