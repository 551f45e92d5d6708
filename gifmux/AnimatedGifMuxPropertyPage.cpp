/*
 * Connects the dialog's two check boxes and its position text to the mux's interfaces. OnConnect
 * gathers the interfaces, OnActivate fills the controls and starts a timer, each tick rereads the
 * position, and OnApplyChanges writes the check boxes back.
 */
#include "gifmux/AnimatedGifMuxPropertyPage.h"

#include <cwchar>

#include "gifmux/AnimatedGifMuxPropertyPageResources.h"

namespace {

const UINT_PTR kPositionTimer = 1;
const UINT kPositionMilliseconds = 500;

}  // namespace

CAnimatedGifMuxPropertyPage::CAnimatedGifMuxPropertyPage(IUnknown *outer)
    : CSettingsPropertyPage(outer, IDD_GIF_MUX_PAGE, L"Animated GIF", IID_IAnimatedGifLoop) {}

HRESULT CAnimatedGifMuxPropertyPage::OnConnect(IUnknown *object) {
  HRESULT hr = CSettingsPropertyPage::OnConnect(object);
  if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IAnimatedGifSharedColorTable, sharing_.OutVoid());
  // The result is ignored on purpose: without a progress interface the page still works, and
  // ShowPosition returns early.
  if (SUCCEEDED(hr)) object->QueryInterface(IID_IProgressPosition, progress_.OutVoid());
  return hr;
}

void CAnimatedGifMuxPropertyPage::OnDisconnect() {
  CSettingsPropertyPage::OnDisconnect();
  sharing_.Reset();
  progress_.Reset();
}

void CAnimatedGifMuxPropertyPage::OnActivate() {
  unsigned char loop = 0;
  if (settings_ && SUCCEEDED(settings_->GetLoop(&loop))) {
    ShowCheck(IDC_MUX_LOOP, loop != 0);
  }
  int share = 0;
  if (sharing_ && SUCCEEDED(sharing_->GetShareColorTable(&share))) ShowCheck(IDC_MUX_SHARED_TABLE, share != 0);
  // Shown at once, as the first tick comes only after 500 ms.
  ShowPosition();
  // The window's timer ends with it.
  SetTimer(Dialog(), kPositionTimer, kPositionMilliseconds, nullptr);
}

HRESULT CAnimatedGifMuxPropertyPage::OnApplyChanges(std::wstring *reason) {
  if (!settings_ || !sharing_) return E_UNEXPECTED;
  // The loop setting goes first and is not taken back if the colour table setting then fails.
  HRESULT hr = settings_->SetLoop(IsChecked(IDC_MUX_LOOP) ? 1 : 0);
  if (FAILED(hr)) {
    *reason = L"The mux refused the loop setting.";
    return hr;
  }
  hr = sharing_->SetShareColorTable(IsChecked(IDC_MUX_SHARED_TABLE) ? 1 : 0);
  if (FAILED(hr)) *reason = L"The mux refused the shared colour table.";
  return hr;
}

INT_PTR CAnimatedGifMuxPropertyPage::OnReceiveMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_TIMER || wParam != kPositionTimer) return FALSE;
  ShowPosition();
  return TRUE;
}

void CAnimatedGifMuxPropertyPage::ShowPosition() {
  double seconds = 0.0;
  // A failed query leaves the text as it was.
  if (!progress_ || FAILED(progress_->GetPosition(&seconds))) return;
  WCHAR text[64];
  // 2.5 seconds shows as "2.50 s".
  std::swprintf(text, 64, L"%.2f s", seconds);
  ShowText(IDC_MUX_POSITION, text);
}
