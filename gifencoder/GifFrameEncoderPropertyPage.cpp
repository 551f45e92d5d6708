/*
 * Moves the encoder's settings between the dialog's controls and the filter's settings interface.
 * Activation reads each setting and shows it; applying first reads and range-checks the controls,
 * then sets the values one after another. The Number tables give each edit field its control, its
 * name and its accepted range, and one table of dither modes and buttons serves both directions.
 */
#include "gifencoder/GifFrameEncoderPropertyPage.h"

#include "gifencoder/GifFrameEncoderPropertyPageResources.h"

namespace {

const CBasePropertyPage::Number kQuality = {IDC_ENCODER_QUALITY, L"Quality", 0, 100};
const CBasePropertyPage::Number kWidth = {IDC_ENCODER_WIDTH, L"The width", 0, 65535};
const CBasePropertyPage::Number kHeight = {IDC_ENCODER_HEIGHT, L"The height", 0, 65535};
const CBasePropertyPage::Number kRateFrames = {IDC_ENCODER_RATE_FRAMES, L"The frames of the cap", 0, 1000000};
// From 1, as this is the cap's denominator, even when the frames are 0. The two fields make a
// fraction: 30000 frames in 1001 seconds is about 29.97 a second.
const CBasePropertyPage::Number kRateSeconds = {IDC_ENCODER_RATE_SECONDS, L"The seconds of the cap", 1, 1000000};

// The dither forms and their buttons.
const struct {
  LONG mode;
  int control;
} kDithers[] = {{GIF_FRAME_ENCODER_DITHER_NONE, IDC_ENCODER_DITHER_NONE},
                {GIF_FRAME_ENCODER_DITHER_ORDERED, IDC_ENCODER_DITHER_ORDERED},
                {GIF_FRAME_ENCODER_DITHER_DIFFUSION, IDC_ENCODER_DITHER_DIFFUSION}};

// Why the encoder refused a size whose sides are each in range.
const wchar_t *SizeRefusal(HRESULT hr) {
  switch (hr) {
    case VFW_E_NOT_STOPPED:
    case VFW_E_ALREADY_CONNECTED:
      return L"The GIF's size changes only while the graph is stopped and the encoder's output unconnected.";
    case E_OUTOFMEMORY:
      return L"A frame of that size is too large for the encoder: 536,869,887 pixels at most (65535 x 8192).";
    // Each side typed has passed its range check by now, so the side too large is one that follows
    // from the aspect: 40000 high at 2:1 would be 80000 wide.
    case E_INVALIDARG:
      return L"With the video's aspect, that size makes a side larger than 65535.";
    default:
      return L"The encoder refused the size.";
  }
}

}  // namespace

CGifFrameEncoderPropertyPage::CGifFrameEncoderPropertyPage(IUnknown *outer)
    : CSettingsPropertyPage(outer, IDD_GIF_ENCODER_PAGE, L"GIF Frame Encoder", IID_IGifFrameEncoderSettings3) {}

void CGifFrameEncoderPropertyPage::OnActivate() {
  if (!settings_) return;
  LONG quality = 0;
  // Each getter stands alone: one that fails leaves its own controls untouched and the rest are
  // still shown.
  if (SUCCEEDED(settings_->GetQuality(&quality))) ShowNumber(IDC_ENCODER_QUALITY, quality);
  int shared = 0;
  if (SUCCEEDED(settings_->GetSharedColorTable(&shared))) ShowCheck(IDC_ENCODER_SHARED_TABLE, shared != 0);
  LONG width = 0, height = 0;
  if (SUCCEEDED(settings_->GetOutputSize(&width, &height))) {
    ShowNumber(IDC_ENCODER_WIDTH, width);
    ShowNumber(IDC_ENCODER_HEIGHT, height);
  }
  LONG frames = 0, seconds = 1;
  if (SUCCEEDED(settings_->GetMaxFrameRate(&frames, &seconds))) {
    ShowNumber(IDC_ENCODER_RATE_FRAMES, frames);
    ShowNumber(IDC_ENCODER_RATE_SECONDS, seconds);
  }
  LONG dither = GIF_FRAME_ENCODER_DITHER_NONE;
  if (SUCCEEDED(settings_->GetDither(&dither))) {
    // Every button is written, so the ones not chosen are cleared too.
    for (const auto &choice : kDithers) ShowCheck(choice.control, choice.mode == dither);
  }
}

HRESULT CGifFrameEncoderPropertyPage::OnApplyChanges(std::wstring *reason) {
  if (!settings_) return E_UNEXPECTED;
  LONG quality = 0, width = 0, height = 0, frames = 0, seconds = 1;
  // Stops at the first field that fails, before anything is set.
  if (!ReadNumber(kQuality, &quality, reason) || !ReadNumber(kWidth, &width, reason) ||
      !ReadNumber(kHeight, &height, reason) || !ReadNumber(kRateFrames, &frames, reason) ||
      !ReadNumber(kRateSeconds, &seconds, reason)) {
    return E_INVALIDARG;
  }
  LONG dither = GIF_FRAME_ENCODER_DITHER_NONE;
  for (const auto &choice : kDithers) {
    // With no button checked the dither stays at none.
    if (IsChecked(choice.control)) dither = choice.mode;
  }
  // The size, the one setting the filter may refuse in its state, goes
  // first, so that a refusal sets nothing; one left as it is is not set.
  LONG oldWidth = 0, oldHeight = 0;
  HRESULT hr = settings_->GetOutputSize(&oldWidth, &oldHeight);
  // Setting even the same size would be refused while the graph runs, and the quality, cap and
  // dither below could then not be changed.
  if (SUCCEEDED(hr) && (width != oldWidth || height != oldHeight)) hr = settings_->SetOutputSize(width, height);
  if (FAILED(hr)) {
    *reason = SizeRefusal(hr);
    return hr;
  }
  // Named before each call, so that after a failure it tells which setting was refused; later ones
  // are skipped, earlier ones stay set.
  const wchar_t *refusal = L"The encoder refused the quality.";
  hr = settings_->SetQuality(quality);
  if (SUCCEEDED(hr)) {
    refusal = L"The encoder refused the shared colour table.";
    hr = settings_->SetSharedColorTable(IsChecked(IDC_ENCODER_SHARED_TABLE) ? 1 : 0);
  }
  if (SUCCEEDED(hr)) {
    refusal = L"The encoder refused the frame-rate cap.";
    hr = settings_->SetMaxFrameRate(frames, seconds);
  }
  if (SUCCEEDED(hr)) {
    refusal = L"The encoder refused the dither.";
    hr = settings_->SetDither(dither);
  }
  if (FAILED(hr)) *reason = refusal;
  return hr;
}
