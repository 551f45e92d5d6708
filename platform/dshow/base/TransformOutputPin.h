// "XForm Out": proposes and checks types through the transform filter
// (which looks at the input's connection) and sizes the buffers with it.
#pragma once

#include "platform/dshow/base/BaseOutputPin.h"

class CTransformFilter;

class CTransformOutputPin : public CBaseOutputPin {
 public:
  CTransformOutputPin(CTransformFilter *filter, CCriticalSection *lock);

  // Needs the input connected: E_UNEXPECTED otherwise.
  HRESULT CheckMediaType(const CMediaType *type) override;
  HRESULT GetMediaType(int position, CMediaType *type) override;
  HRESULT SetMediaType(const CMediaType *type) override;
  HRESULT CheckConnect(IPin *pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin *receivePin) override;
  HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;

 private:
  CTransformFilter *const transform_;
};
