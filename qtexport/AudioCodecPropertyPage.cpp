/*
 * Shows the format of the pin's connection when the page is activated: the connection's media type
 * is fetched, read as PCM and put into words, with a short notice when either step fails.
 */
#include "qtexport/AudioCodecPropertyPage.h"

#include <cwchar>

#include "platform/dshow/base/MediaType.h"
#include "qtexport/AudioInputFormat.h"
#include "qtexport/QuickTimePropertyPageResources.h"

namespace {

std::wstring FormatText(IPin *pin) {
  CMediaType type;
  if (!pin || pin->ConnectionMediaType(&type) != S_OK) return L"Not connected.";
  AudioInputFormat format;
  if (!ReadAudioInputFormat(type, &format)) return L"Not PCM.";
  // The longest text, with 4294967295 Hz and 65535 for both other numbers, has 56 characters, so
  // 96 leaves room.
  WCHAR text[96];
  std::swprintf(text, 96, L"PCM, %u Hz, %u channel%ls, %u bits a sample.", format.sampleRate, format.channels,
                format.channels == 1 ? L"" : L"s", format.bitsPerSample);
  return text;
}

}  // namespace

CAudioCodecPropertyPage::CAudioCodecPropertyPage(IUnknown *outer)
    : CSettingsPropertyPage(outer, IDD_AUDIO_IN_PAGE, L"Audio In", IID_IAudioCodecSettings) {}

void CAudioCodecPropertyPage::OnActivate() { ShowText(IDC_AUDIO_FORMAT, FormatText(pin_.Get())); }

HRESULT CAudioCodecPropertyPage::OnApplyChanges(std::wstring *) { return S_OK; }
