#include "gifencoder/GifFrameEncoderPropertyPage.h"

#include <new>

#include "gifencoder/GifFrameEncoderPropertyPageResources.h"

namespace {

const CBasePropertyPage::Number kQuality = {IDC_ENCODER_QUALITY, L"Quality", 0, 100};

}  // namespace

CUnknown *CALLBACK CGifFrameEncoderPropertyPage::CreateInstance(IUnknown *outer, HRESULT *result) {
  auto *page = new (std::nothrow) CGifFrameEncoderPropertyPage(outer);
  if (!page && result) *result = E_OUTOFMEMORY;
  return page;
}

CGifFrameEncoderPropertyPage::CGifFrameEncoderPropertyPage(IUnknown *outer)
    : CBasePropertyPage(outer, IDD_GIF_ENCODER_PAGE, L"GIF Frame Encoder") {}

HRESULT CGifFrameEncoderPropertyPage::OnConnect(IUnknown *object) {
  return object->QueryInterface(IID_IGifFrameEncoderSettings, settings_.OutVoid());
}

void CGifFrameEncoderPropertyPage::OnDisconnect() { settings_.Reset(); }

void CGifFrameEncoderPropertyPage::OnActivate() {
  LONG quality = 0;
  if (settings_ && SUCCEEDED(settings_->GetQuality(&quality))) ShowNumber(IDC_ENCODER_QUALITY, quality);
}

HRESULT CGifFrameEncoderPropertyPage::OnApplyChanges(std::wstring *reason) {
  if (!settings_) return E_UNEXPECTED;
  LONG quality = 0;
  if (!ReadNumber(kQuality, &quality, reason)) return E_INVALIDARG;
  HRESULT hr = settings_->SetQuality(quality);
  if (FAILED(hr)) *reason = L"The encoder refused the quality.";
  return hr;
}
