/*
 * Walks a pin's proposed types by index, with position_ as the sole cursor. Next and Skip call the
 * pin's GetMediaType until it returns something other than S_OK, so the end of the list and an
 * error look alike to the caller.
 */
#include "platform/dshow/base/EnumMediaTypes.h"

#include <new>

#include "platform/dshow/base/BasePin.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin *pin, int position) : CUnknown(nullptr), pin_(pin), position_(position) {
  static_cast<IPin *>(pin_)->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { static_cast<IPin *>(pin_)->Release(); }

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IEnumMediaTypes) return GetInterface(static_cast<IEnumMediaTypes *>(this), out);
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

// With two types left, a request for 3 stores 2, sets fetched to 2 and returns S_FALSE; the caller
// still has to free those 2.
HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched) {
  if (!types || (!fetched && count != 1)) return E_POINTER;
  ULONG got = 0;
  // The pin is asked afresh on every call: what it proposes may depend on
  // its filter's other connections.
  while (got < count) {
    CMediaType type;
    if (pin_->GetMediaType(position_, &type) != S_OK) break;
    AM_MEDIA_TYPE *copy = CMediaType::CreateCopy(type);
    // The position has not moved yet, so a type whose copy failed is offered again by the next
    // call.
    if (!copy) break;
    types[got++] = copy;
    ++position_;
  }
  if (fetched) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG count) {
  for (; count > 0; --count) {
    CMediaType type;
    // Positions passed before the end stay passed.
    if (pin_->GetMediaType(position_, &type) != S_OK) return S_FALSE;
    ++position_;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes **copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  auto *clone = new (std::nothrow) CEnumMediaTypes(pin_, position_);
  if (!clone) return E_OUTOFMEMORY;
  return GetInterface(static_cast<IEnumMediaTypes *>(clone), reinterpret_cast<void **>(copy));
}
