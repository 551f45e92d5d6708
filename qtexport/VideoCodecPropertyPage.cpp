/*
 * Moves the quality and data rate between the page's controls and the pin's settings interface:
 * activation reads them into the controls, applying checks the entries and sets them. The frame
 * rate is only shown, worked out from the connected media type at each activation.
 */
#include "qtexport/VideoCodecPropertyPage.h"

#include <climits>
#include <cwchar>

#include "platform/dshow/base/MediaType.h"
#include "qtexport/QuickTimePropertyPageResources.h"
#include "support/VideoInputFormat.h"

namespace {

const CBasePropertyPage::Number kQuality = {IDC_VIDEO_QUALITY, L"Quality", 0, 100};
const CBasePropertyPage::Number kDataRate = {IDC_VIDEO_DATA_RATE, L"The data rate", 0, LONG_MAX};

// What the export takes as the frame rate of the pin's connection.
std::wstring FrameRateText(IPin *pin) {
  CMediaType type;
  if (!pin || pin->ConnectionMediaType(&type) != S_OK) return L"None yet: the pin is not connected.";
  VideoInputFormat format;
  // A format block that cannot be read gets the same text as one without a rate.
  if (!ReadVideoInputFormat(type, &format) || format.frameRate <= 0.0) {
    return L"None in the format: each frame lasts as its sample's times say.";
  }
  WCHAR text[64];
  // %g drops trailing zeros, so 25.0 shows as "25" and 29.97 stays "29.97".
  std::swprintf(text, 64, L"%g frames a second, from the connected format.", format.frameRate);
  return text;
}

}  // namespace

CVideoCodecPropertyPage::CVideoCodecPropertyPage(IUnknown *outer)
    : CSettingsPropertyPage(outer, IDD_VIDEO_IN_PAGE, L"Video In", IID_IVideoCodecSettings) {}

void CVideoCodecPropertyPage::OnActivate() {
  if (!settings_) return;
  BYTE quality = 0;
  LONG dataRate = 0;
  if (SUCCEEDED(settings_->GetQuality(&quality))) ShowNumber(IDC_VIDEO_QUALITY, quality);
  if (SUCCEEDED(settings_->GetDataRate(&dataRate))) ShowNumber(IDC_VIDEO_DATA_RATE, dataRate);
  ShowText(IDC_VIDEO_FRAME_RATE, FrameRateText(pin_.Get()));
}

HRESULT CVideoCodecPropertyPage::OnApplyChanges(std::wstring *reason) {
  if (!settings_) return E_UNEXPECTED;
  LONG quality = 0, dataRate = 0;
  // Both entries are read before either is set, so a rejected data rate leaves the quality
  // unchanged too.
  if (!ReadNumber(kQuality, &quality, reason) || !ReadNumber(kDataRate, &dataRate, reason)) return E_INVALIDARG;
  HRESULT hr = settings_->SetQuality(quality);
  if (SUCCEEDED(hr)) hr = settings_->SetDataRate(dataRate);
  if (FAILED(hr)) *reason = L"The export refused the settings.";
  return hr;
}
