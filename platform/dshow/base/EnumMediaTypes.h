// Enumerates the media types a pin proposes, as CoTaskMemAlloc'd copies the
// caller frees; holds a reference on the pin (and so on its filter).
#pragma once

#include "platform/dshow/base/Unknown.h"

class CBasePin;

class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
 public:
  CEnumMediaTypes(CBasePin *pin, int position);
  ~CEnumMediaTypes() override;

  FORWARD_IUNKNOWN_TO_OWNER
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes **copy) override;

 private:
  CBasePin *const pin_;
  int position_;
};
