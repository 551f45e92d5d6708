// A pin: connection with its media type negotiation, identity, and the
// state hooks its filter calls. Its reference count is its filter's, so a
// pin lives exactly as long as the filter that owns it.
#pragma once

#include "platform/dshow/base/MediaType.h"
#include "platform/dshow/base/Unknown.h"
#include "support/CriticalSection.h"

class CBaseFilter;

class CBasePin : public CUnknown, public IPin {
 public:
  // lock: the filter lock. name is copied (at most MAX_PIN_NAME - 1 chars).
  CBasePin(CBaseFilter *filter, CCriticalSection *lock, const WCHAR *name, PIN_DIRECTION direction);
  ~CBasePin() override;

  FORWARD_IUNKNOWN_TO_OWNER
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // IPin. Connect tries a fully specified type as it stands; otherwise
  // first the types this pin proposes, then those the other pin proposes,
  // each matched against the partial type when one is given.
  HRESULT STDMETHODCALLTYPE Connect(IPin *receivePin, const AM_MEDIA_TYPE *type) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *type) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *direction) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR *id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *type) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **types) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **pins, ULONG *count) override;
  // Streaming calls belong to input pins: E_UNEXPECTED here; a new
  // segment is accepted and ignored.
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // S_OK when the pin accepts the type for a connection.
  virtual HRESULT CheckMediaType(const CMediaType *type) = 0;
  // The type this pin proposes at position (0-based): S_OK,
  // VFW_S_NO_MORE_ITEMS past the last, or a failure. None by default.
  virtual HRESULT GetMediaType(int position, CMediaType *type);
  // Stores the type of a connection being made.
  virtual HRESULT SetMediaType(const CMediaType *type);
  // Checks the other pin before a type is tried (the direction here).
  virtual HRESULT CheckConnect(IPin *pin);
  // Undoes what CheckConnect and CompleteConnect set up.
  virtual HRESULT BreakConnect();
  // The last step of a connection, once both pins agree on the type.
  virtual HRESULT CompleteConnect(IPin *receivePin);

  // State hooks, called by the filter for connected pins.
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  virtual HRESULT Run(REFERENCE_TIME start);

  bool IsConnected() const { return connected_ != nullptr; }
  // The connected pin, not referenced, or null.
  IPin *GetConnected() const { return connected_; }
  const CMediaType &CurrentMediaType() const { return type_; }
  const WCHAR *Name() const { return name_; }
  CBaseFilter *Filter() const { return filter_; }
  bool IsStopped() const;

 protected:
  CCriticalSection *const lock_;

 private:
  HRESULT AttemptConnection(IPin *receivePin, const CMediaType &type);
  HRESULT TryMediaTypes(IPin *receivePin, const CMediaType *partial, IEnumMediaTypes *types);
  HRESULT TryProposals(IPin *proposer, IPin *receivePin, const CMediaType *partial);
  void ReleaseConnection();

  CBaseFilter *const filter_;
  const PIN_DIRECTION direction_;
  WCHAR name_[MAX_PIN_NAME];
  IPin *connected_;
  CMediaType type_;
};
