// The "Video In" page: the export's quality and video data rate through the
// pin's IVideoCodecSettings, and the frame rate of the connected video.
#pragma once

#include "animux/QuickTimeExportInterfaces.h"
#include "platform/dshow/base/BasePropertyPage.h"

class CVideoCodecPropertyPage : public CBasePropertyPage {
 public:
  static CUnknown *CALLBACK CreateInstance(IUnknown *outer, HRESULT *result);

 protected:
  HRESULT OnConnect(IUnknown *object) override;
  void OnDisconnect() override;
  void OnActivate() override;
  HRESULT OnApplyChanges(std::wstring *reason) override;

 private:
  explicit CVideoCodecPropertyPage(IUnknown *outer);

  ComPtr<IVideoCodecSettings> settings_;
  ComPtr<IPin> pin_;
};
