// An input pin that receives samples through IMemInputPin: the allocator
// the upstream pin uses (a system memory allocator unless upstream brings
// its own), and the flushing and state checks each sample passes first.
#pragma once

#include <atomic>

#include "platform/dshow/base/BasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(CBaseFilter *filter, CCriticalSection *lock, const WCHAR *name);
  ~CBaseInputPin() override;

  FORWARD_IUNKNOWN_TO_OWNER
  // IMemInputPin, then the IPin answers.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  // IMemInputPin. The read-only flag of NotifyAllocator is not kept: no pin
  // of ours writes into the samples it receives.
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **allocator) override;
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *allocator, BOOL readOnly) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *properties) override;
  // The checks every sample passes: S_OK when the derived pin may process
  // it, S_FALSE while flushing, an error otherwise (stopped, a runtime
  // error, a carried media type this pin refuses).
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override;
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample **samples, LONG count, LONG *processed) override;
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

  // IPin streaming calls. EndOfStream only checks the state, like Receive:
  // a derived pin passes it on when the result is S_OK.
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

  // Clears the flushing and error flags and decommits the allocator, so that
  // an upstream thread waiting for a buffer returns.
  HRESULT Inactive() override;
  HRESULT BreakConnect() override;

  bool IsFlushing() const { return flushing_.load(); }
  // S_OK while samples may arrive, S_FALSE while flushing, else an error.
  HRESULT CheckStreaming();
  // Marks the pin failed until the next flush or stop (samples are refused
  // with VFW_E_RUNTIME_ERROR), and tells the graph.
  void SetRuntimeError(HRESULT hr);

 protected:
  IMemAllocator *Allocator() const { return allocator_; }

 private:
  IMemAllocator *allocator_;
  std::atomic<bool> flushing_;
  std::atomic<bool> runtimeError_;
};
