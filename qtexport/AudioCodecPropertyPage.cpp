#include "qtexport/AudioCodecPropertyPage.h"

#include <cwchar>
#include <new>

#include "platform/dshow/base/MediaType.h"
#include "qtexport/AudioInputFormat.h"
#include "qtexport/QuickTimePropertyPageResources.h"

namespace {

std::wstring FormatText(IPin *pin) {
  CMediaType type;
  if (!pin || pin->ConnectionMediaType(&type) != S_OK) return L"Not connected.";
  AudioInputFormat format;
  if (!ReadAudioInputFormat(type, &format)) return L"Not PCM.";
  WCHAR text[96];
  std::swprintf(text, 96, L"PCM, %u Hz, %u channel%ls, %u bits a sample.", format.sampleRate, format.channels,
                format.channels == 1 ? L"" : L"s", format.bitsPerSample);
  return text;
}

}  // namespace

CUnknown *CALLBACK CAudioCodecPropertyPage::CreateInstance(IUnknown *outer, HRESULT *result) {
  auto *page = new (std::nothrow) CAudioCodecPropertyPage(outer);
  if (!page && result) *result = E_OUTOFMEMORY;
  return page;
}

CAudioCodecPropertyPage::CAudioCodecPropertyPage(IUnknown *outer)
    : CBasePropertyPage(outer, IDD_AUDIO_IN_PAGE, L"Audio In") {}

HRESULT CAudioCodecPropertyPage::OnConnect(IUnknown *object) {
  HRESULT hr = object->QueryInterface(IID_IAudioCodecSettings, settings_.OutVoid());
  if (FAILED(hr)) return hr;
  object->QueryInterface(IID_IPin, pin_.OutVoid());
  return S_OK;
}

void CAudioCodecPropertyPage::OnDisconnect() {
  settings_.Reset();
  pin_.Reset();
}

void CAudioCodecPropertyPage::OnActivate() { ShowText(IDC_AUDIO_FORMAT, FormatText(pin_.Get())); }

HRESULT CAudioCodecPropertyPage::OnApplyChanges(std::wstring *) { return S_OK; }
