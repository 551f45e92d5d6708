// The "Audio In" page: what the export does with sound, and the format the
// pin is connected with. Nothing on it is set.
#pragma once

#include "animux/QuickTimeExportInterfaces.h"
#include "platform/dshow/base/BasePropertyPage.h"

class CAudioCodecPropertyPage : public CBasePropertyPage {
 public:
  static CUnknown *CALLBACK CreateInstance(IUnknown *outer, HRESULT *result);

 protected:
  HRESULT OnConnect(IUnknown *object) override;
  void OnDisconnect() override;
  void OnActivate() override;
  HRESULT OnApplyChanges(std::wstring *reason) override;

 private:
  explicit CAudioCodecPropertyPage(IUnknown *outer);

  ComPtr<IAudioCodecSettings> settings_;
  ComPtr<IPin> pin_;
};
