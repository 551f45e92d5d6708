// Enumerates a filter's pins; holds a reference on the filter.
#pragma once

#include "platform/dshow/base/Unknown.h"

class CBaseFilter;

class CEnumPins : public CUnknown, public IEnumPins {
 public:
  // position is the index of the first pin to look at; Clone passes the current one.
  CEnumPins(CBaseFilter *filter, int position);
  ~CEnumPins() override;

  FORWARD_IUNKNOWN_TO_OWNER
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin **pins, ULONG *fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins **copy) override;

 private:
  // Stays valid through the reference taken in the constructor and released in the destructor.
  CBaseFilter *const filter_;
  // 0-based index of the next pin.
  int position_;
};
