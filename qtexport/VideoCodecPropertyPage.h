// The "Video In" page: the export's quality and video data rate through the
// pin's IVideoCodecSettings, and the frame rate of the connected video.
#pragma once

#include "animux/QuickTimeExportInterfaces.h"
#include "platform/dshow/base/SettingsPropertyPage.h"

class CVideoCodecPropertyPage : public CSettingsPropertyPage<IVideoCodecSettings> {
 public:
  explicit CVideoCodecPropertyPage(IUnknown *outer);

 protected:
  void OnActivate() override;
  HRESULT OnApplyChanges(std::wstring *reason) override;
};
