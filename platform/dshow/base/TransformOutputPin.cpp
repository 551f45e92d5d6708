/*
 * Joins the output side of a connection to the filter. Types and buffer sizes are decided by the
 * filter, and the input pin must be connected first, because an output type is judged against the
 * input's current type.
 */
#include "platform/dshow/base/TransformOutputPin.h"

#include "platform/dshow/base/TransformFilter.h"
#include "platform/dshow/base/TransformInputPin.h"

CTransformOutputPin::CTransformOutputPin(CTransformFilter *filter, CCriticalSection *lock)
    : CBaseOutputPin(filter, lock, L"XForm Out"), transform_(filter) {}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType *type) {
  CTransformInputPin *input = transform_->InputPin();
  if (!input || !input->IsConnected()) return E_UNEXPECTED;
  return transform_->CheckTransform(&input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType *type) {
  return transform_->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType *type) {
  HRESULT hr = CBaseOutputPin::SetMediaType(type);
  return FAILED(hr) ? hr : transform_->SetMediaType(PINDIR_OUTPUT, type);
}

// Without a connected input there is no type to transform from, so the connection is refused
// before the filter or base pin is asked.
HRESULT CTransformOutputPin::CheckConnect(IPin *pin) {
  CTransformInputPin *input = transform_->InputPin();
  if (!input || !input->IsConnected()) return E_UNEXPECTED;
  HRESULT hr = transform_->CheckConnect(PINDIR_OUTPUT, pin);
  return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pin);
}

// As on the input pin, the hook's result does not stop the disconnection.
HRESULT CTransformOutputPin::BreakConnect() {
  transform_->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin *receivePin) {
  // The filter's hook comes before the base pin's completion, so its failure ends the connection
  // attempt before the base step runs.
  HRESULT hr = transform_->CompleteConnect(PINDIR_OUTPUT, receivePin);
  return FAILED(hr) ? hr : CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) {
  return transform_->DecideBufferSize(allocator, request);
}
