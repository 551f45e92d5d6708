// An output pin that delivers samples to an IMemInputPin: allocator
// negotiation on connection (the downstream pin's allocator, else a system
// memory allocator), committed while the filter is active.
#pragma once

#include "platform/dshow/base/BasePin.h"

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(CBaseFilter *filter, CCriticalSection *lock, const WCHAR *name);
  ~CBaseOutputPin() override;

  // Sets the allocator's buffer count and size: the derived pin's sizing.
  virtual HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) = 0;
  // Makes the allocator used when the downstream pin offers none (or its own
  // does not take our sizes).
  virtual HRESULT InitAllocator(IMemAllocator **allocator);

  // The downstream pin's IMemInputPin; the allocator is negotiated in
  // CompleteConnect.
  HRESULT CheckConnect(IPin *pin) override;
  HRESULT CompleteConnect(IPin *receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // An empty sample from the allocator; waits while all are in use, fails
  // once the allocator is decommitted.
  HRESULT GetDeliveryBuffer(IMediaSample **sample, REFERENCE_TIME *start, REFERENCE_TIME *stop, DWORD flags);
  // Whether a failure of GetDeliveryBuffer is the graph stopping (the
  // allocator decommitted, the filter stopped) rather than a fault to
  // report.
  static bool StoppedDelivery(HRESULT hr) { return hr == VFW_E_NOT_COMMITTED || hr == VFW_E_WRONG_STATE; }
  // The streaming calls to the downstream pin. A downstream filter reports
  // what it refuses itself: a failure Deliver returns is not the
  // upstream's to report again.
  HRESULT Deliver(IMediaSample *sample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  IMemAllocator *Allocator() const { return allocator_; }

 private:
  HRESULT DecideAllocator();
  HRESULT TryAllocator(IMemAllocator *allocator, ALLOCATOR_PROPERTIES request);

  IMemInputPin *input_;
  IMemAllocator *allocator_;
};
