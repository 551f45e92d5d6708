// The frame encoder's page: its settings through IGifFrameEncoderSettings2,
// one control each, checked and set as a whole.
#pragma once

#include "animux/GifFrameEncoderInterfaces.h"
#include "platform/dshow/base/SettingsPropertyPage.h"

class CGifFrameEncoderPropertyPage : public CSettingsPropertyPage<IGifFrameEncoderSettings2> {
 public:
  explicit CGifFrameEncoderPropertyPage(IUnknown *outer);

 protected:
  void OnActivate() override;
  HRESULT OnApplyChanges(std::wstring *reason) override;
};
