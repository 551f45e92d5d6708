// Registration repeated and undone in every order a setup program may use,
// through the module's own exports, and the module answering COM in the
// prefix it runs in (the 32-bit build also runs this in a 64-bit prefix).
#include <gtest/gtest.h>

#include <string>

#include "animux/AnimatedGifInterfaces.h"
#include "animux/GifFrameEncoderInterfaces.h"
#include "platform/dshow/base/ComPtr.h"
#include "platform/dshow/base/DirectShow.h"
#include "animux/QuickTimeExportInterfaces.h"
#include "tests/windows/common/WindowsTestSupport.h"

namespace {

const CLSID *const kFilters[] = {&CLSID_AnimatedGifMux, &CLSID_QuickTimeExport, &CLSID_GifFrameEncoder};

std::wstring ClassKey(REFCLSID clsid) {
  wchar_t text[64] = {};
  StringFromGUID2(clsid, text, 64);
  return std::wstring(L"CLSID\\") + text;
}

// Whether COM creates the filter from the registry, as a host does.
bool Creatable(REFCLSID clsid) {
  ComPtr<IBaseFilter> filter;
  return SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.OutVoid()));
}

class RepeatedRegistration : public LoadedModuleTest {
 protected:
  void SetUp() override {
    LoadedModuleTest::SetUp();
    if (HasFatalFailure()) return;
    register_ = Export<RegisterFunction>("DllRegisterServer");
    unregister_ = Export<RegisterFunction>("DllUnregisterServer");
    ASSERT_NE(register_, nullptr);
    ASSERT_NE(unregister_, nullptr);
  }
  void TearDown() override {
    // Other tests of this build create the filters by CLSID.
    if (register_) register_();
    LoadedModuleTest::TearDown();
  }

  RegisterFunction register_ = nullptr;
  RegisterFunction unregister_ = nullptr;
};

TEST_F(RepeatedRegistration, EveryRepeatSucceedsAndLeavesTheStateItNames) {
  for (int i = 0; i < 2; ++i) EXPECT_EQ(register_(), S_OK) << "registration " << i + 1;
  for (const CLSID *clsid : kFilters) EXPECT_TRUE(Creatable(*clsid));

  for (int i = 0; i < 2; ++i) EXPECT_EQ(unregister_(), S_OK) << "unregistration " << i + 1;
  for (const CLSID *clsid : kFilters) EXPECT_FALSE(Creatable(*clsid));

  // Keys deleted by hand between registering and unregistering.
  ASSERT_EQ(register_(), S_OK);
  for (const CLSID *clsid : kFilters)
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(*clsid).c_str()), ERROR_SUCCESS);
  EXPECT_EQ(unregister_(), S_OK);
  EXPECT_EQ(unregister_(), S_OK);

  EXPECT_EQ(register_(), S_OK);
  for (const CLSID *clsid : kFilters) EXPECT_TRUE(Creatable(*clsid));
}

TEST_F(RepeatedRegistration, TheModuleHandsOutEveryFilterWithoutTheRegistry) {
  ASSERT_EQ(unregister_(), S_OK);
  for (const CLSID *clsid : kFilters) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(FactoryFilter(*clsid, &filter), S_OK);
    CLSID reported = GUID_NULL;
    EXPECT_EQ(filter->GetClassID(&reported), S_OK);
    EXPECT_EQ(reported, *clsid);
  }
}

}  // namespace
