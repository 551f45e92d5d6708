// The frame encoder's page: its settings through IGifFrameEncoderSettings3,
// one control each (the dither form a choice of three), checked and set as
// a whole.
#pragma once

#include "animux/GifFrameEncoderInterfaces.h"
#include "platform/dshow/base/SettingsPropertyPage.h"

class CGifFrameEncoderPropertyPage : public CSettingsPropertyPage<IGifFrameEncoderSettings3> {
 public:
  explicit CGifFrameEncoderPropertyPage(IUnknown *outer);

 protected:
  void OnActivate() override;
  HRESULT OnApplyChanges(std::wstring *reason) override;
};
