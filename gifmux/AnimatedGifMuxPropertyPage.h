// The mux's page: the loop setting through IAnimatedGifLoop, and the stream
// position reached (IProgressPosition), refreshed while the page shows.
#pragma once

#include "animux/AnimatedGifInterfaces.h"
#include "platform/dshow/base/BasePropertyPage.h"

class CAnimatedGifMuxPropertyPage : public CBasePropertyPage {
 public:
  static CUnknown *CALLBACK CreateInstance(IUnknown *outer, HRESULT *result);

 protected:
  HRESULT OnConnect(IUnknown *object) override;
  void OnDisconnect() override;
  void OnActivate() override;
  HRESULT OnApplyChanges(std::wstring *reason) override;
  INT_PTR OnReceiveMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  explicit CAnimatedGifMuxPropertyPage(IUnknown *outer);
  void ShowPosition();

  ComPtr<IAnimatedGifLoop> loop_;
  ComPtr<IProgressPosition> progress_;
};
