/*
 * Walks a filter's pins by index, reading the pin count and the pins from the filter on each step
 * instead of keeping a list. A clone starts at the same position and then moves independently.
 */
#include "platform/dshow/base/EnumPins.h"

#include <new>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/BasePin.h"

CEnumPins::CEnumPins(CBaseFilter *filter, int position) : CUnknown(nullptr), filter_(filter), position_(position) {
  static_cast<IBaseFilter *>(filter_)->AddRef();
}

CEnumPins::~CEnumPins() { static_cast<IBaseFilter *>(filter_)->Release(); }

HRESULT STDMETHODCALLTYPE CEnumPins::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins *>(this), out);
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG count, IPin **pins, ULONG *fetched) {
  if (!pins || (!fetched && count != 1)) return E_POINTER;
  ULONG got = 0;
  while (got < count && position_ < filter_->GetPinCount()) {
    // The position advances before the null check, so an index without a pin is passed over and
    // does not stall the loop.
    CBasePin *pin = filter_->GetPin(position_++);
    if (!pin) continue;
    pins[got] = static_cast<IPin *>(pin);
    pins[got]->AddRef();
    ++got;
  }
  if (fetched) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG count) {
  int left = filter_->GetPinCount() - position_;
  // With 3 pins at position 1, Skip(5) finds 2 left, moves to 3 and returns S_FALSE. A negative
  // remainder, possible if the pin count has shrunk, becomes 0 first, since the cast would turn it
  // into a huge number.
  if (static_cast<ULONG>(left < 0 ? 0 : left) < count) {
    position_ = filter_->GetPinCount();
    return S_FALSE;
  }
  position_ += static_cast<int>(count);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins **copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  auto *clone = new (std::nothrow) CEnumPins(filter_, position_);
  if (!clone) return E_OUTOFMEMORY;
  return GetInterface(static_cast<IEnumPins *>(clone), reinterpret_cast<void **>(copy));
}
