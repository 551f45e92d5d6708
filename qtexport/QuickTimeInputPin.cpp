/*
 * Turns each incoming sample into two calls on the derived pin: ApplyFormat with the pin's current
 * type, then Deliver with the bytes and their times in seconds. A type carried by the sample is
 * stored first, so that a format goes ahead of the bytes it describes. Progress is recorded on the
 * way and read back through the nested IProgressPosition object.
 */
#include "qtexport/QuickTimeInputPin.h"

#include <algorithm>

#include "platform/dshow/base/SampleData.h"
#include "qtexport/QuickTimeExportFilter.h"
#include "support/ScopedLock.h"

namespace {

// REFERENCE_TIME counts units of 100 ns: 10,000,000 of them make 1.0 s.
const double kSecondsPerUnit = 0.0000001;

}  // namespace

CQuickTimeInputPin::CQuickTimeInputPin(CQuickTimeExportFilter *filter, CCriticalSection *lock, const WCHAR *name,
                                       REFCLSID propertyPage)
    : CBaseInputPin(filter, lock, name),
      exportFilter_(filter),
      progressSeconds_(0.0),
      progress_(this),
      pages_(GetOwner(), propertyPage) {}

HRESULT STDMETHODCALLTYPE CQuickTimeInputPin::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IProgressPosition) return GetInterface(static_cast<IProgressPosition *>(&progress_), out);
  if (iid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages *>(&pages_), out);
  return CBaseInputPin::NonDelegatingQueryInterface(iid, out);
}

HRESULT CQuickTimeInputPin::SetMediaType(const CMediaType *type) {
  HRESULT hr = CBaseInputPin::SetMediaType(type);
  if (SUCCEEDED(hr)) ApplyFormat(CurrentMediaType());
  return hr;
}

void CQuickTimeInputPin::TakeCarriedType(const AM_MEDIA_TYPE &carried) {
  CMediaType changed(carried);
  if (!changed.IsValid()) return;
  CScopedLock hold(lock_, true);
  // The base version is named because the override would also run ApplyFormat, here under the
  // filter lock; Receive does that once the lock is released.
  CBaseInputPin::SetMediaType(&changed);
}

HRESULT STDMETHODCALLTYPE CQuickTimeInputPin::Receive(IMediaSample *sample) {
  if (!sample) return E_POINTER;
  AM_MEDIA_TYPE *carried = nullptr;
  // S_FALSE means an unchanged type; one returned with S_OK is the caller's to free.
  if (sample->GetMediaType(&carried) == S_OK && carried) {
    TakeCarriedType(*carried);
    CMediaType::Delete(carried);
  }
  ApplyFormat(CurrentMediaType());

  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timed = sample->GetTime(&start, &stop);
  // A success code without a valid stop: the sample gets zero length.
  if (timed == VFW_S_NO_STOP_TIME) stop = start;
  if (SUCCEEDED(timed)) {
    // Stored before the data is fetched, so a sample refused below still moves the progress. An
    // untimed sample leaves the old value.
    progressSeconds_ = std::max(start, stop) * kSecondsPerUnit;
  } else {
    start = stop = 0;
  }

  BYTE *data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return E_FAIL;
  const LONG length = ReadableLength(sample);
  const bool taken = Deliver(data, static_cast<uint32_t>(length), start * kSecondsPerUnit, stop * kSecondsPerUnit);
  return taken ? S_OK : E_FAIL;
}

CQuickTimeInputPin::CProgressPosition::CProgressPosition(CQuickTimeInputPin *pin)
    : CNestedInterface<IProgressPosition>(pin->GetOwner()), pin_(pin) {}

HRESULT STDMETHODCALLTYPE CQuickTimeInputPin::CProgressPosition::GetPosition(double *seconds) {
  if (!seconds) return E_POINTER;
  *seconds = pin_->ProgressSeconds();
  return S_OK;
}
