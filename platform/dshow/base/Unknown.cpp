#include "platform/dshow/base/Unknown.h"

namespace {
std::atomic<LONG> activeObjects{0};
}

CUnknown::CUnknown(IUnknown *outer)
    : owner_(outer ? outer : reinterpret_cast<IUnknown *>(static_cast<INonDelegatingUnknown *>(this))),
      references_(0) {
  ++activeObjects;
}

CUnknown::~CUnknown() { --activeObjects; }

LONG CUnknown::ActiveObjects() { return activeObjects.load(); }

HRESULT CUnknown::GetInterface(IUnknown *unknown, void **out) {
  if (!out) return E_POINTER;
  *out = unknown;
  unknown->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown) {
    // The inner IUnknown, even when aggregated: that is what the outer
    // object asks for when it creates us.
    return GetInterface(reinterpret_cast<IUnknown *>(static_cast<INonDelegatingUnknown *>(this)), out);
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++references_); }

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
  LONG left = --references_;
  if (left == 0) {
    // A stable count while the destructor runs, so that a reference taken
    // and dropped there does not delete the object a second time.
    references_ = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(left);
}
