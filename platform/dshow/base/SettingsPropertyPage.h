// A property page on one settings interface of its object, and on the
// object's IPin when it is a pin (the format it is connected with).
#pragma once

#include "platform/dshow/base/BasePropertyPage.h"

template <class Settings>
class CSettingsPropertyPage : public CBasePropertyPage {
 public:
  CSettingsPropertyPage(IUnknown *outer, int dialogId, const WCHAR *title, REFIID settingsId)
      : CBasePropertyPage(outer, dialogId, title), settingsId_(settingsId) {}

 protected:
  // E_NOINTERFACE for an object without the settings.
  HRESULT OnConnect(IUnknown *object) override {
    HRESULT hr = object->QueryInterface(settingsId_, settings_.OutVoid());
    if (FAILED(hr)) return hr;
    object->QueryInterface(IID_IPin, pin_.OutVoid());
    return S_OK;
  }
  void OnDisconnect() override {
    settings_.Reset();
    pin_.Reset();
  }

  ComPtr<Settings> settings_;
  // Null unless the object is a pin.
  ComPtr<IPin> pin_;

 private:
  const IID settingsId_;
};
