/*
 * Implements the connection handshake between two pins and the identity queries around it. Connect
 * sends candidate types through AttemptConnection, which calls ReceiveConnection on the other pin;
 * both sides run CheckConnect, CheckMediaType, SetMediaType and CompleteConnect in that order. The
 * outcome lives in connected_ and type_, which the connection methods change under lock_. A failed
 * step calls BreakConnect, preceded by ReleaseConnection once connected_ has been set. Connecting
 * and disconnecting both need a stopped filter.
 */
#include "platform/dshow/base/BasePin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/EnumMediaTypes.h"
#include "support/ScopedLock.h"

CBasePin::CBasePin(CBaseFilter *filter, CCriticalSection *lock, const WCHAR *name, PIN_DIRECTION direction)
    : CUnknown(nullptr),
      lock_(lock),
      filter_(filter),
      direction_(direction),
      name_{},
      connected_(nullptr) {
  if (name) {
    // A name of MAX_PIN_NAME - 1 characters or more is cut there; wcsncpy then writes no
    // terminator, so the last element holds it. A null name leaves name_ empty.
    std::wcsncpy(name_, name, MAX_PIN_NAME - 1);
    name_[MAX_PIN_NAME - 1] = L'\0';
  }
}

CBasePin::~CBasePin() {
  if (connected_) connected_->Release();
}

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IPin) return GetInterface(static_cast<IPin *>(this), out);
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingAddRef() { return static_cast<IBaseFilter *>(filter_)->AddRef(); }

// This may drop the last reference on the filter, so a caller must not touch the pin afterwards
// unless it holds another reference.
ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingRelease() { return static_cast<IBaseFilter *>(filter_)->Release(); }

bool CBasePin::IsStopped() const { return filter_->IsStopped(); }

HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin *receivePin, const AM_MEDIA_TYPE *type) {
  if (!receivePin) return E_POINTER;
  CScopedLock hold(lock_, true);
  if (connected_) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;

  CMediaType requested;
  if (type) requested = *type;
  // A fully specified type gets a single attempt, and its error code goes back to the caller
  // unchanged.
  if (type && !requested.IsPartiallySpecified()) return AttemptConnection(receivePin, requested);
  const CMediaType *partial = type ? &requested : nullptr;
  HRESULT hr = TryProposals(this, receivePin, partial);
  // The second round asks the receiving pin for its types. The errors of single attempts are not
  // kept: both rounds failing gives one general code.
  if (hr != S_OK) hr = TryProposals(receivePin, receivePin, partial);
  return hr == S_OK ? S_OK : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::TryProposals(IPin *proposer, IPin *receivePin, const CMediaType *partial) {
  IEnumMediaTypes *types = nullptr;
  HRESULT hr = proposer->EnumMediaTypes(&types);
  // An enumerator that cannot be had counts as an empty list, so Connect can go on to the other
  // pin's proposals.
  if (FAILED(hr) || !types) return S_FALSE;
  hr = TryMediaTypes(receivePin, partial, types);
  types->Release();
  return hr;
}

HRESULT CBasePin::TryMediaTypes(IPin *receivePin, const CMediaType *partial, IEnumMediaTypes *types) {
  for (;;) {
    AM_MEDIA_TYPE *proposed = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &proposed, &fetched) != S_OK || fetched != 1 || !proposed) return S_FALSE;
    // The candidate holds its own copy, so the enumerator's structure can be freed here, before
    // the paths split.
    CMediaType candidate(*proposed);
    CMediaType::Delete(proposed);
    if (partial && !candidate.MatchesPartial(*partial)) continue;
    if (AttemptConnection(receivePin, candidate) == S_OK) return S_OK;
  }
}

// Makes one attempt with one type. A failure leaves this pin unconnected with type_ empty or
// overwritable, so TryMediaTypes can go straight on to the next candidate.
HRESULT CBasePin::AttemptConnection(IPin *receivePin, const CMediaType &type) {
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(&type);
  // S_FALSE is a refusal too. It is turned into a failure code because Connect may return this
  // value directly, and a caller testing with SUCCEEDED would take S_FALSE for a connection.
  if (hr != S_OK) {
    BreakConnect();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  }
  hr = SetMediaType(&type);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  // Set before the other pin is called, so that IsConnected and CurrentMediaType already answer if
  // it calls back during ReceiveConnection.
  connected_ = receivePin;
  connected_->AddRef();
  hr = receivePin->ReceiveConnection(static_cast<IPin *>(this), &type);
  if (FAILED(hr)) {
    ReleaseConnection();
    BreakConnect();
    return hr;
  }
  hr = CompleteConnect(receivePin);
  if (FAILED(hr)) {
    // The other pin has accepted and stored the connection by now, so it has to be undone on that
    // side as well.
    receivePin->Disconnect();
    ReleaseConnection();
    BreakConnect();
    return hr;
  }
  return S_OK;
}

// Drops this side's state only: the other pin is not told and BreakConnect is not called. Harmless
// when nothing is connected.
void CBasePin::ReleaseConnection() {
  if (connected_) connected_->Release();
  connected_ = nullptr;
  type_.Reset();
}

// The receiving half of AttemptConnection. It does not call back to set up the connector, which
// has stored its own side already and rolls it back if this returns a failure.
HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) {
  if (!connector || !type) return E_POINTER;
  CScopedLock hold(lock_, true);
  if (connected_) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;

  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType offered(*type);
  hr = CheckMediaType(&offered);
  if (hr != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  hr = SetMediaType(&offered);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  connected_ = connector;
  connected_->AddRef();
  hr = CompleteConnect(connector);
  if (FAILED(hr)) {
    ReleaseConnection();
    BreakConnect();
    return hr;
  }
  return S_OK;
}

// Disconnects this side only; the other pin keeps its reference until its own Disconnect is
// called.
HRESULT STDMETHODCALLTYPE CBasePin::Disconnect() {
  CScopedLock hold(lock_, true);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (!connected_) return S_FALSE;
  // Runs while connected_ and type_ are still set, whereas a failed attempt calls it after they
  // are cleared, so an override must cope with both. Its failure is reported but does not keep the
  // connection.
  HRESULT hr = BreakConnect();
  ReleaseConnection();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin **pin) {
  if (!pin) return E_POINTER;
  CScopedLock hold(lock_, true);
  *pin = connected_;
  if (!connected_) return VFW_E_NOT_CONNECTED;
  connected_->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE *type) {
  if (!type) return E_POINTER;
  CScopedLock hold(lock_, true);
  if (!connected_) {
    // The caller gets an empty type with null pointers, so it can free the structure the same way
    // in both cases.
    CMediaType none;
    CMediaType::Copy(*type, none);
    return VFW_E_NOT_CONNECTED;
  }
  return CMediaType::Copy(*type, type_);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO *info) {
  if (!info) return E_POINTER;
  info->pFilter = static_cast<IBaseFilter *>(filter_);
  // The caller owns this reference and must release it.
  info->pFilter->AddRef();
  std::wcsncpy(info->achName, name_, MAX_PIN_NAME);
  info->dir = direction_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION *direction) {
  if (!direction) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR *id) {
  if (!id) return E_POINTER;
  // The id is the pin's name, with room for the terminator: "In" takes 3 WCHARs, 6 bytes. The
  // caller frees it with CoTaskMemFree.
  size_t bytes = (std::wcslen(name_) + 1) * sizeof(WCHAR);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, name_, bytes);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE *type) {
  if (!type) return E_POINTER;
  CMediaType candidate(*type);
  return CheckMediaType(&candidate) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes **types) {
  if (!types) return E_POINTER;
  *types = nullptr;
  auto *typeEnum = new (std::nothrow) CEnumMediaTypes(this, 0);
  if (!typeEnum) return E_OUTOFMEMORY;
  return GetInterface(static_cast<IEnumMediaTypes *>(typeEnum), reinterpret_cast<void **>(types));
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin **, ULONG *) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBasePin::EndOfStream() { return E_UNEXPECTED; }

HRESULT STDMETHODCALLTYPE CBasePin::BeginFlush() { return E_UNEXPECTED; }

HRESULT STDMETHODCALLTYPE CBasePin::EndFlush() { return E_UNEXPECTED; }

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

HRESULT CBasePin::GetMediaType(int position, CMediaType *) {
  // Position 0 already lies past the end. VFW_S_NO_MORE_ITEMS is a success code, so callers must
  // compare with S_OK instead of using SUCCEEDED.
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType *type) { return type_.Set(*type); }

HRESULT CBasePin::CheckConnect(IPin *pin) {
  PIN_DIRECTION other;
  HRESULT hr = pin->QueryDirection(&other);
  if (FAILED(hr)) return hr;
  return other == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

// Also runs after a failed CheckConnect, so an override may find nothing to undo.
HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin *) { return S_OK; }

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive() { return S_OK; }

HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }
