#include "gifencoder/GifFrameEncoderPropertyPage.h"

#include "gifencoder/GifFrameEncoderPropertyPageResources.h"

namespace {

const CBasePropertyPage::Number kQuality = {IDC_ENCODER_QUALITY, L"Quality", 0, 100};

}  // namespace

CGifFrameEncoderPropertyPage::CGifFrameEncoderPropertyPage(IUnknown *outer)
    : CSettingsPropertyPage(outer, IDD_GIF_ENCODER_PAGE, L"GIF Frame Encoder", IID_IGifFrameEncoderSettings2) {}

void CGifFrameEncoderPropertyPage::OnActivate() {
  LONG quality = 0;
  if (settings_ && SUCCEEDED(settings_->GetQuality(&quality))) ShowNumber(IDC_ENCODER_QUALITY, quality);
  int shared = 0;
  if (settings_ && SUCCEEDED(settings_->GetSharedColorTable(&shared))) ShowCheck(IDC_ENCODER_SHARED_TABLE, shared != 0);
}

HRESULT CGifFrameEncoderPropertyPage::OnApplyChanges(std::wstring *reason) {
  if (!settings_) return E_UNEXPECTED;
  LONG quality = 0;
  if (!ReadNumber(kQuality, &quality, reason)) return E_INVALIDARG;
  HRESULT hr = settings_->SetQuality(quality);
  if (FAILED(hr)) {
    *reason = L"The encoder refused the quality.";
    return hr;
  }
  hr = settings_->SetSharedColorTable(IsChecked(IDC_ENCODER_SHARED_TABLE) ? 1 : 0);
  if (FAILED(hr)) *reason = L"The encoder refused the shared colour table.";
  return hr;
}
