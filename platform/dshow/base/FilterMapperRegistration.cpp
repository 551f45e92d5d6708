/*
 * Adds one filter to the system's filter mapper or removes it. RegisterWithFilterMapper picks the
 * mapper interface and hands the setup data to the matching helper, then adjusts the result. The
 * older interface is used when creating the newer one fails, not when registering with it fails.
 */
#include "platform/dshow/base/FilterMapperRegistration.h"

namespace {

const HRESULT kFileNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

HRESULT WithMapper2(IFilterMapper2 *mapper, const AMOVIESETUP_FILTER &setup, bool doRegister) {
  if (!doRegister) return mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup.clsID);
  REGFILTER2 filter = {};
  // Version 1 makes the mapper read the pins from cPins and rgPins.
  filter.dwVersion = 1;
  filter.dwMerit = setup.dwMerit;
  filter.cPins = setup.nPins;
  filter.rgPins = setup.lpPin;
  return mapper->RegisterFilter(*setup.clsID, setup.strName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                &filter);
}

// This interface takes the filter, its pins and their types in separate calls, from the outside
// in, because a pin is registered under its filter and a type under its pin. The first failure
// ends both loops and leaves the earlier calls in effect.
HRESULT WithMapper1(IFilterMapper *mapper, const AMOVIESETUP_FILTER &setup, bool doRegister) {
  if (!doRegister) return mapper->UnregisterFilter(*setup.clsID);
  HRESULT hr = mapper->RegisterFilter(*setup.clsID, setup.strName, setup.dwMerit);
  for (UINT p = 0; SUCCEEDED(hr) && p < setup.nPins; ++p) {
    const AMOVIESETUP_PIN &pin = setup.lpPin[p];
    hr = mapper->RegisterPin(*setup.clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                             pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL,
                             pin.strConnectsToPin);
    // A null major or minor type in the setup data is passed as GUID_NULL, since the call takes
    // the GUIDs by value.
    for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
      const AMOVIESETUP_MEDIATYPE &type = pin.lpMediaType[t];
      hr = mapper->RegisterPinType(*setup.clsID, pin.strName, type.clsMajorType ? *type.clsMajorType : GUID_NULL,
                                   type.clsMinorType ? *type.clsMinorType : GUID_NULL);
    }
  }
  return hr;
}

}  // namespace

HRESULT RegisterWithFilterMapper(const AMOVIESETUP_FILTER &setup, bool doRegister) {
  HRESULT hr;
  IFilterMapper2 *mapper2 = nullptr;
  IFilterMapper *mapper1 = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                 reinterpret_cast<void **>(&mapper2)))) {
    hr = WithMapper2(mapper2, setup, doRegister);
    mapper2->Release();
  } else {
    hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                          reinterpret_cast<void **>(&mapper1));
    if (FAILED(hr)) return hr;
    hr = WithMapper1(mapper1, setup, doRegister);
    mapper1->Release();
  }
  // Lets removing a filter that is already gone succeed, so that unregistering can be repeated.
  return hr == kFileNotFound ? S_OK : hr;
}
