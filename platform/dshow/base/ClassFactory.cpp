/*
 * Creates COM objects from the module's factory table. GetClassObject finds the entry for a CLSID
 * and wraps it in a factory, whose CreateInstance calls the entry's creation function and queries
 * the new object for the requested interface. CanUnloadNow combines the live object count kept by
 * CUnknown with serverLocks_, which is shared by the factories of the module.
 */
#include "platform/dshow/base/ClassFactory.h"

#include <new>

std::atomic<LONG> CClassFactory::serverLocks_{0};

CClassFactory::CClassFactory(const CFactoryTemplate *entry) : CUnknown(nullptr), entry_(entry) {}

HRESULT STDMETHODCALLTYPE CClassFactory::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IClassFactory) return GetInterface(static_cast<IClassFactory *>(this), out);
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(IUnknown *outer, REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An aggregated object hands its inner IUnknown to the outer one only.
  if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;

  HRESULT hr = S_OK;
  CUnknown *object = entry_->create(outer, &hr);
  if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    // No reference has been taken yet, so the object is deleted directly.
    delete object;
    return hr;
  }
  // Held across the query so that a failed query deletes the object.
  object->NonDelegatingAddRef();
  hr = object->NonDelegatingQueryInterface(iid, out);
  object->NonDelegatingRelease();
  return hr;
}

// fetch_sub returns the count before the change: an unlock at 0 gets 0, leaves -1 for a moment,
// and the increment restores 0.
HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL lock) {
  if (lock) {
    ++serverLocks_;
  } else if (serverLocks_.fetch_sub(1) <= 0) {
    ++serverLocks_;  // more unlocks than locks: the count stays at 0
  }
  return S_OK;
}

HRESULT CClassFactory::GetClassObject(REFCLSID clsid, REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IClassFactory && iid != IID_IUnknown) return E_NOINTERFACE;
  const CFactoryTemplate *entry = CFactoryTemplate::Find(clsid);
  if (!entry) return CLASS_E_CLASSNOTAVAILABLE;
  auto *factory = new (std::nothrow) CClassFactory(entry);
  if (!factory) return E_OUTOFMEMORY;
  // Held across the query for the same reason as in CreateInstance.
  factory->NonDelegatingAddRef();
  HRESULT hr = factory->NonDelegatingQueryInterface(iid, out);
  factory->NonDelegatingRelease();
  return hr;
}

HRESULT CClassFactory::CanUnloadNow() {
  return CUnknown::ActiveObjects() == 0 && serverLocks_.load() == 0 ? S_OK : S_FALSE;
}
