// The module's catalogue as a host meets it: the export filter and the GIF
// frame encoder from the module's class factory, and every filter in the
// registry and the filter mapper after DllRegisterServer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animux/AnimatedGifInterfaces.h"
#include "animux/GifFrameEncoderInterfaces.h"
#include "platform/dshow/base/DirectShow.h"
#include "animux/QuickTimeExportInterfaces.h"
#include "tests/windows/common/WindowsTestSupport.h"

namespace {


// The filters' category in the filter mapper's part of the registry.
const wchar_t kFilterCategory[] = L"{083863F1-70DE-11D0-BD40-00A0C911CE86}";

// COM writes class keys in this braced, hyphenated form. It takes 39 characters with its
// terminator, so 64 hold it and the result of the call needs no check.
std::wstring ClsidText(REFCLSID clsid) {
  wchar_t text[64] = {};
  StringFromGUID2(clsid, text, 64);
  return text;
}

// A value under HKEY_CLASSES_ROOT; empty when there is none.
std::vector<BYTE> RegistryValue(const std::wstring &key, const wchar_t *name) {
  HKEY opened = nullptr;
  std::vector<BYTE> value;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return value;
  // The size is asked for first with a null data pointer, then the buffer is filled. A value of
  // zero bytes comes back empty, just like a missing one.
  DWORD size = 0;
  if (RegQueryValueExW(opened, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0) {
    value.resize(size);
    // The value may change between the two queries; a failed second read gives an empty result
    // rather than the zeros that resize put there.
    if (RegQueryValueExW(opened, name, nullptr, nullptr, value.data(), &size) != ERROR_SUCCESS) value.clear();
  }
  RegCloseKey(opened);
  return value;
}

std::wstring RegistryText(const std::wstring &key, const wchar_t *name) {
  std::vector<BYTE> value = RegistryValue(key, name);
  // Two zero bytes are added because registry text may be stored without a terminator. They also
  // give a missing value something to point at: 0 bytes become 2, which read as L"".
  value.resize(value.size() + sizeof(wchar_t), 0);
  return reinterpret_cast<const wchar_t *>(value.data());
}

class ModuleCatalogue : public LoadedModuleTest {};

TEST_F(ModuleCatalogue, TheClassFactoryMakesTheExportFilter) {
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(FactoryFilter(CLSID_QuickTimeExport, &filter), S_OK);
  // Starting from GUID_NULL makes a GetClassID that returns S_OK without writing fail the
  // comparison.
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_QuickTimeExport);
  IUnknown *settings = nullptr;
  EXPECT_EQ(filter->QueryInterface(IID_IQuickTimeExportSettings, reinterpret_cast<void **>(&settings)), S_OK);
  // The check is needed because a failed EXPECT lets the test go on with a null pointer.
  if (settings) settings->Release();
  for (const wchar_t *name : {L"Video In", L"Audio In"}) {
    IPin *pin = nullptr;
    EXPECT_EQ(filter->FindPin(name, &pin), S_OK);
    if (pin) pin->Release();
  }
}

TEST_F(ModuleCatalogue, TheClassFactoryMakesTheGifFrameEncoder) {
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(FactoryFilter(CLSID_GifFrameEncoder, &filter), S_OK);
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_GifFrameEncoder);
  IUnknown *settings = nullptr;
  EXPECT_EQ(filter->QueryInterface(IID_IGifFrameEncoderSettings, reinterpret_cast<void **>(&settings)), S_OK);
  if (settings) settings->Release();
}

TEST_F(ModuleCatalogue, RegistrationListsEveryFilter) {
  auto registerServer = Export<RegisterFunction>("DllRegisterServer");
  ASSERT_NE(registerServer, nullptr);
  // Registration has to come first: the registry reads and the mapper query below look for what it
  // writes.
  ASSERT_EQ(registerServer(), S_OK);

  struct Entry {
    CLSID clsid;
    const wchar_t *name;
  };
  const Entry entries[] = {{CLSID_AnimatedGifMux, L"Norvane Animated Gif Mux"},
                           {CLSID_QuickTimeExport, L"Norvane QT FLC Export"},
                           {CLSID_GifFrameEncoder, L"Norvane GIF Frame Encoder"}};
  for (const Entry &entry : entries) {
    const std::wstring clsid = ClsidText(entry.clsid);
    // A null value name reads the key's default value, where COM keeps the class's display name.
    EXPECT_EQ(RegistryText(L"CLSID\\" + clsid, nullptr), entry.name);
    EXPECT_EQ(RegistryText(L"CLSID\\" + clsid + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    const std::wstring instance = std::wstring(L"CLSID\\") + kFilterCategory + L"\\Instance\\" + clsid;
    EXPECT_EQ(RegistryText(instance, L"FriendlyName"), entry.name);
    // The filter data starts with its version, merit and pin count.
    const std::vector<BYTE> data = RegistryValue(instance, L"FilterData");
    // The merit is the DWORD at offset 4 of three, so 12 bytes must be there before it is read.
    ASSERT_GE(data.size(), 12u);
    // This equals MERIT_DO_NOT_USE, the lowest merit the mapper query below accepts, so these
    // filters still appear in its answer.
    EXPECT_EQ(*reinterpret_cast<const DWORD *>(&data[4]), 0x200000u);
  }

  // Each takes video on an input pin.
  IFilterMapper2 *mapper = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                             reinterpret_cast<void **>(&mapper)),
            S_OK);
  // The mapper takes types as pairs of major type and subtype. The count of 1 passed below means
  // one pair, not one GUID, and GUID_NULL stands for any subtype.
  const GUID anyVideo[] = {MEDIATYPE_Video, GUID_NULL};
  IEnumMoniker *found = nullptr;
  ASSERT_EQ(mapper->EnumMatchingFilters(&found, 0, FALSE, MERIT_DO_NOT_USE, TRUE, 1, anyVideo, nullptr, nullptr,
                                        FALSE, FALSE, 0, nullptr, nullptr, nullptr),
            S_OK);
  std::vector<std::wstring> listed;
  IMoniker *moniker = nullptr;
  while (found->Next(1, &moniker, nullptr) == S_OK) {
    IPropertyBag *bag = nullptr;
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void **>(&bag)))) {
      VARIANT value;
      VariantInit(&value);
      // The text is copied into the list before VariantClear frees the BSTR. If Read fails, the
      // variant is still as VariantInit left it and clearing it does nothing.
      if (SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR) listed.push_back(value.bstrVal);
      VariantClear(&value);
      bag->Release();
    }
    moniker->Release();
  }
  found->Release();
  mapper->Release();
  for (const Entry &entry : entries) {
    const std::wstring clsid = ClsidText(entry.clsid);
    bool present = false;
    // Case is ignored because the hex digits of a CLSID may be written either way. Other filters
    // on the machine may be listed too, so only presence is checked.
    for (const std::wstring &text : listed) present = present || _wcsicmp(text.c_str(), clsid.c_str()) == 0;
    EXPECT_TRUE(present) << "not listed for video input: " << std::string(clsid.begin(), clsid.end());
  }
}

}  // namespace
