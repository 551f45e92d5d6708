// The class factory of one table entry, and the module-wide answers of
// DllGetClassObject and DllCanUnloadNow built on it.
#pragma once

#include <atomic>

#include "platform/dshow/base/FactoryTemplate.h"

class CClassFactory : public CUnknown, public IClassFactory {
 public:
  explicit CClassFactory(const CFactoryTemplate *entry);

  FORWARD_IUNKNOWN_TO_OWNER
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  // The entry's creation function; aggregation needs IID_IUnknown.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

  // DllGetClassObject: E_NOINTERFACE unless iid is IClassFactory or
  // IUnknown, CLASS_E_CLASSNOTAVAILABLE for a CLSID outside the table.
  static HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void **out);
  // DllCanUnloadNow: S_OK when no object of the module and no server lock
  // is alive, else S_FALSE.
  static HRESULT CanUnloadNow();

 private:
  const CFactoryTemplate *const entry_;
  static std::atomic<LONG> serverLocks_;
};
