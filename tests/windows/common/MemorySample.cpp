/*
 * Implements a media sample whose setters store what they are given without checking it against
 * the buffer. Time stamps, media times and media type each have a flag beside the value: a null
 * argument to the setter clears it, and the getter then reports the value as not set.
 */
#include "tests/windows/common/MemorySample.h"

#include <utility>

// bytes_ is declared first and so takes over the vector before the two lengths are read from it.
// Four bytes with size 2 give GetSize 2 but GetActualDataLength 4.
CMemorySample::CMemorySample(std::vector<uint8_t> bytes, LONG size)
    : bytes_(std::move(bytes)),
      size_(size < 0 ? static_cast<LONG>(bytes_.size()) : size),
      actual_(static_cast<LONG>(bytes_.size())) {}

HRESULT STDMETHODCALLTYPE CMemorySample::QueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMediaSample) {
    *out = static_cast<IMediaSample *>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CMemorySample::GetPointer(BYTE **buffer) {
  if (!buffer) return E_POINTER;
  *buffer = bytes_.data();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemorySample::GetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) {
  if (!timed_) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = start_;
  *stop = stop_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemorySample::SetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) {
  // Both pointers are needed; a start without a stop also marks the sample as untimed.
  timed_ = start && stop;
  if (timed_) start_ = *start, stop_ = *stop;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemorySample::SetActualDataLength(LONG length) {
  actual_ = length;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemorySample::GetMediaType(AM_MEDIA_TYPE **type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  if (!hasType_) return S_FALSE;
  *type = CMediaType::CreateCopy(type_);
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CMemorySample::SetMediaType(AM_MEDIA_TYPE *type) {
  hasType_ = type != nullptr;
  if (type) type_ = *type;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemorySample::GetMediaTime(LONGLONG *start, LONGLONG *stop) {
  if (!mediaTimed_) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = mediaStart_;
  *stop = mediaStop_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemorySample::SetMediaTime(LONGLONG *start, LONGLONG *stop) {
  mediaTimed_ = start && stop;
  if (mediaTimed_) mediaStart_ = *start, mediaStop_ = *stop;
  return S_OK;
}
