// A COM interface implemented by an object that lives inside its owner: its
// IUnknown methods go to the owner's controlling IUnknown, so that it shares
// the owner's identity and lifetime, aggregated or not.
#pragma once

#include "platform/dshow/base/DirectShow.h"

template <class Interface>
class CNestedInterface : public Interface {
 public:
  explicit CNestedInterface(IUnknown *owner) : owner_(owner) {}
  CNestedInterface(const CNestedInterface &) = delete;
  CNestedInterface &operator=(const CNestedInterface &) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    return owner_->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

 protected:
  ~CNestedInterface() = default;

 private:
  IUnknown *const owner_;
};
