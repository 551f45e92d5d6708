// ISpecifyPropertyPages of a filter or pin that names one page, nested in
// its owner.
#pragma once

#include "platform/dshow/base/NestedInterface.h"

class CSpecifyPropertyPages : public CNestedInterface<ISpecifyPropertyPages> {
 public:
  CSpecifyPropertyPages(IUnknown *owner, REFCLSID page) : CNestedInterface<ISpecifyPropertyPages>(owner), page_(page) {}

  // The one page, in an array from CoTaskMemAlloc (E_OUTOFMEMORY without).
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID *pages) override;

 private:
  const CLSID page_;
};
