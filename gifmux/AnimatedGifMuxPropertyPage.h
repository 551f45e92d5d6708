// The mux's page: the loop setting through IAnimatedGifLoop, the shared
// colour table through IAnimatedGifSharedColorTable, and the stream position
// reached (IProgressPosition), refreshed while the page shows.
#pragma once

#include "animux/AnimatedGifInterfaces.h"
#include "platform/dshow/base/SettingsPropertyPage.h"

class CAnimatedGifMuxPropertyPage : public CSettingsPropertyPage<IAnimatedGifLoop> {
 public:
  explicit CAnimatedGifMuxPropertyPage(IUnknown *outer);

 protected:
  HRESULT OnConnect(IUnknown *object) override;
  void OnDisconnect() override;
  void OnActivate() override;
  HRESULT OnApplyChanges(std::wstring *reason) override;
  INT_PTR OnReceiveMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowPosition();

  ComPtr<IAnimatedGifSharedColorTable> sharing_;
  ComPtr<IProgressPosition> progress_;
};
