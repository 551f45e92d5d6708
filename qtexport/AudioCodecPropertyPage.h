// The "Audio In" page: what the export does with sound, and the format the
// pin is connected with. Nothing on it is set.
#pragma once

#include "animux/QuickTimeExportInterfaces.h"
#include "platform/dshow/base/SettingsPropertyPage.h"

class CAudioCodecPropertyPage : public CSettingsPropertyPage<IAudioCodecSettings> {
 public:
  explicit CAudioCodecPropertyPage(IUnknown *outer);

 protected:
  void OnActivate() override;
  HRESULT OnApplyChanges(std::wstring *reason) override;
};
