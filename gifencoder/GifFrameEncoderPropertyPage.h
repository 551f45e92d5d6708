// The frame encoder's page: its settings through IGifFrameEncoderSettings,
// one edit control each, checked and set as a whole.
#pragma once

#include "animux/GifFrameEncoderInterfaces.h"
#include "platform/dshow/base/BasePropertyPage.h"

class CGifFrameEncoderPropertyPage : public CBasePropertyPage {
 public:
  static CUnknown *CALLBACK CreateInstance(IUnknown *outer, HRESULT *result);

 protected:
  HRESULT OnConnect(IUnknown *object) override;
  void OnDisconnect() override;
  void OnActivate() override;
  HRESULT OnApplyChanges(std::wstring *reason) override;

 private:
  explicit CGifFrameEncoderPropertyPage(IUnknown *outer);

  ComPtr<IGifFrameEncoderSettings> settings_;
};
