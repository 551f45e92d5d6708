// The inner IUnknown of an aggregatable object, and the outer IUnknown of its
// interfaces, which goes to whichever IUnknown controls the object.
#pragma once

#include "platform/dshow/base/DirectShow.h"

// Same slot layout as IUnknown, so that an object can hand it out as its
// identity when it is not aggregated. COM objects are never deleted through
// an interface pointer, hence no virtual destructor.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

// In a class derived from CUnknown and COM interfaces: the three IUnknown
// methods of all those interfaces, forwarded to the controlling IUnknown.
#define FORWARD_IUNKNOWN_TO_OWNER                                                 \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {     \
    return GetOwner()->QueryInterface(iid, out);                                  \
  }                                                                               \
  ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }      \
  ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
