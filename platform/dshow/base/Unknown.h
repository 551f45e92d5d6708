// Reference counting and interface lookup for every COM object of the
// module, with aggregation: the object's interfaces forward their IUnknown
// methods to the controlling IUnknown, which is the outer object's when the
// object is aggregated and the object's own inner IUnknown otherwise.
#pragma once

#include <atomic>

#include "platform/dshow/base/NonDelegatingUnknown.h"

class CUnknown : public INonDelegatingUnknown {
 public:
  // outer: the controlling IUnknown of an aggregating object, or null.
  explicit CUnknown(IUnknown *outer);
  virtual ~CUnknown();
  CUnknown(const CUnknown &) = delete;
  CUnknown &operator=(const CUnknown &) = delete;

  IUnknown *GetOwner() const { return owner_; }

  // Answers IUnknown with the inner IUnknown; derived classes add theirs.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  // Deletes the object when the count reaches 0.
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // Objects of the module alive now, for DllCanUnloadNow.
  static LONG ActiveObjects();

 protected:
  // Stores one of this object's interfaces in *out with a reference added.
  static HRESULT GetInterface(IUnknown *unknown, void **out);

 private:
  IUnknown *const owner_;
  std::atomic<LONG> references_;
};
