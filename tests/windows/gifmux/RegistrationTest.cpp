// Registration through regsvr32, as a setup program does it: the filter
// mapper's view of the mux and the frame encoder afterwards, and
// unregistration, also after the COM keys were deleted by hand.
#include <string>

#include "animux/GifFrameEncoderInterfaces.h"
#include "animux/QuickTimeExportInterfaces.h"
#include "tests/windows/gifmux/MuxTestSupport.h"

namespace {

// regsvr32's exit code, or -1 when it cannot be run.
int RunRegsvr32(const wchar_t *options) {
  // The module's path is quoted because it may contain spaces.
  std::wstring command = std::wstring(L"regsvr32.exe ") + options + L" \"" + ModulePath() + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
  // constant one.
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  // Stays -1 when the process has not ended within 60 seconds, so a timeout looks to the caller
  // like a failed start and never like exit code 0.
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// Gives "CLSID\{...}". The braced form takes 38 characters and a terminator, so 64 leaves room.
// The six characters before the brace are what the property page test cuts off again.
std::wstring ClassKey(REFCLSID clsid = CLSID_AnimatedGifMux) {
  wchar_t text[64] = {};
  StringFromGUID2(clsid, text, 64);
  return std::wstring(L"CLSID\\") + text;
}

bool ClassKeyExists(REFCLSID clsid = CLSID_AnimatedGifMux) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// One question to the filter mapper. `merit` is the lowest merit accepted, and GUID_NULL stands
// for any type; the queries that need no output pass it for both output types.
struct Query {
  DWORD merit;
  GUID inputMajor, inputMinor;
  bool outputNeeded;
  GUID outputMajor, outputMinor;
};

// Whether the filter mapper lists the filter of that name for this query.
bool Lists(const Query &query, const wchar_t *filter = L"Norvane Animated Gif Mux") {
  ComPtr<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.OutVoid()))) {
    return false;
  }
  // Each array is a single pair of major type and subtype, which is why the call below passes a
  // count of 1 and not 2.
  const GUID input[] = {query.inputMajor, query.inputMinor};
  const GUID output[] = {query.outputMajor, query.outputMinor};
  ComPtr<IEnumMoniker> found;
  // The first FALSE turns exact matching off, so a filter registered with a wildcard type also
  // matches a specific one. Any result but S_OK, an empty match included, counts as not listed.
  if (mapper->EnumMatchingFilters(found.Out(), 0, FALSE, query.merit, TRUE, 1,
                                  input, nullptr, nullptr, FALSE, query.outputNeeded, 1, output, nullptr,
                                  nullptr) != S_OK) {
    return false;
  }
  bool listed = false;
  IMoniker *moniker = nullptr;
  // Next hands over a reference on each pass, released at the end of the body; a match ends the
  // loop only after that release.
  while (!listed && found->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.OutVoid()))) {
      VARIANT name;
      VariantInit(&name);
      // bstrVal may be read only when the variant really holds a string. The comparison copies it
      // before VariantClear frees it.
      if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR) {
        listed = std::wstring(name.bstrVal) == filter;
      }
      VariantClear(&name);
    }
    moniker->Release();
  }
  return listed;
}

// {9B3F2E1D-6C5A-4B7E-8D9F-0A1B2C3D4E5F}: a video subtype of no one's.
const GUID kSomeVideoSubtype = {0x9B3F2E1D, 0x6C5A, 0x4B7E, {0x8D, 0x9F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};

class Registration : public ::testing::Test {
 protected:
  // SUCCEEDED also accepts S_FALSE, the answer when COM is already initialised on this thread;
  // that too must be balanced by CoUninitialize.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  // Runs after failed tests as well, so a test that stops while the module is unregistered does
  // not leave it so.
  void TearDown() override {
    // Other tests of this build create the mux by CLSID.
    RunRegsvr32(L"/s");
    CoUninitialize();
  }
};

TEST_F(Registration, Regsvr32RegistersTheMuxWithItsMeritAndPins) {
  ASSERT_EQ(RunRegsvr32(L"/s"), 0);
  EXPECT_TRUE(ClassKeyExists());
  struct Case {
    const char *name;
    Query query;
    bool listed;
  };
  // The first and last rows pin the merit from both sides: listed at MERIT_DO_NOT_USE but not at
  // one more, so it is exactly that value. The made-up subtype in the first row can match only if
  // the pins are registered for any subtype.
  const Case cases[] = {
      {"any video subtype in, anything out",
       {MERIT_DO_NOT_USE, MEDIATYPE_Video, kSomeVideoSubtype, true, MEDIATYPE_Stream, kSomeVideoSubtype}, true},
      {"audio in", {MERIT_DO_NOT_USE, MEDIATYPE_Audio, GUID_NULL, false, GUID_NULL, GUID_NULL}, false},
      {"merit above MERIT_DO_NOT_USE",
       {MERIT_DO_NOT_USE + 1, MEDIATYPE_Video, GUID_NULL, false, GUID_NULL, GUID_NULL}, false},
  };
  for (const Case &c : cases) EXPECT_EQ(Lists(c.query), c.listed) << c.name;
}

TEST_F(Registration, Regsvr32RegistersTheFrameEncoderForRgb32InAndGifFramesOut) {
  ASSERT_EQ(RunRegsvr32(L"/s"), 0);
  EXPECT_TRUE(ClassKeyExists(CLSID_GifFrameEncoder));
  struct Case {
    const char *name;
    Query query;
    bool listed;
  };
  // The refused rows vary the input subtype, the output major type or the merit, so each shows one
  // limit of the registration.
  const Case cases[] = {
      {"RGB32 in, GIF frames out",
       {MERIT_DO_NOT_USE, MEDIATYPE_Video, MEDIASUBTYPE_RGB32, true, MEDIATYPE_Video, MEDIASUBTYPE_GifFrame}, true},
      {"YUY2 in", {MERIT_DO_NOT_USE, MEDIATYPE_Video, MEDIASUBTYPE_YUY2, false, GUID_NULL, GUID_NULL}, false},
      {"RGB32 in, a stream out",
       {MERIT_DO_NOT_USE, MEDIATYPE_Video, MEDIASUBTYPE_RGB32, true, MEDIATYPE_Stream, GUID_NULL}, false},
      {"merit above MERIT_DO_NOT_USE",
       {MERIT_DO_NOT_USE + 1, MEDIATYPE_Video, MEDIASUBTYPE_RGB32, false, GUID_NULL, GUID_NULL}, false},
  };
  for (const Case &c : cases) EXPECT_EQ(Lists(c.query, L"Norvane GIF Frame Encoder"), c.listed) << c.name;
}

TEST_F(Registration, Regsvr32UnregistersAlsoAfterTheKeysWereDeletedByHand) {
  const Query video = {MERIT_DO_NOT_USE, MEDIATYPE_Video, GUID_NULL, false, GUID_NULL, GUID_NULL};
  ASSERT_EQ(RunRegsvr32(L"/s"), 0);
  // Without this check, the absence asserted after unregistration would also hold for a filter
  // that was never listed.
  ASSERT_TRUE(Lists(video));
  ASSERT_EQ(RunRegsvr32(L"/u /s"), 0);
  EXPECT_FALSE(ClassKeyExists());
  EXPECT_FALSE(Lists(video));
  EXPECT_FALSE(ClassKeyExists(CLSID_GifFrameEncoder));
  EXPECT_FALSE(Lists(video, L"Norvane GIF Frame Encoder"));

  ASSERT_EQ(RunRegsvr32(L"/s"), 0);
  // Removes only the mux's class key. The filter mapper's entry is stored elsewhere, so
  // unregistration still has to find and remove it without that key.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str()), ERROR_SUCCESS);
  EXPECT_EQ(RunRegsvr32(L"/u /s"), 0);
  EXPECT_FALSE(Lists(video));
  // Twice: nothing left to remove is no failure either.
  EXPECT_EQ(RunRegsvr32(L"/u /s"), 0);
}

TEST_F(Registration, Regsvr32RegistersThePropertyPagesAsClassesAHostCreatesAndRemovesThem) {
  const CLSID pages[] = {CLSID_AnimatedGifMuxPropertyPage, CLSID_VideoCodecPropertyPage, CLSID_AudioCodecPropertyPage,
                         CLSID_GifFrameEncoderPropertyPage};
  // A page is no filter: the filter mapper has no entry for it.
  auto listedAsFilter = [](REFCLSID page) {
    HKEY key = nullptr;
    // Filters are listed as instances under the DirectShow filter category's own class key, each
    // named by its braced CLSID; substr(6) drops the "CLSID\" that ClassKey puts in front.
    const std::wstring name = L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" + ClassKey(page).substr(6);
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  };
  ASSERT_EQ(RunRegsvr32(L"/s"), 0);
  for (const CLSID &page : pages) {
    EXPECT_TRUE(ClassKeyExists(page));
    EXPECT_FALSE(listedAsFilter(page));
    // What a host's property frame does with the page an object names.
    ComPtr<IPropertyPage> created;
    // Creation by CLSID goes through the registry, so it proves that the registered path and
    // threading entries lead to a working class, beyond the key merely existing.
    EXPECT_EQ(CoCreateInstance(page, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, created.OutVoid()), S_OK);
  }
  ASSERT_EQ(RunRegsvr32(L"/u /s"), 0);
  for (const CLSID &page : pages) {
    EXPECT_FALSE(ClassKeyExists(page));
    ComPtr<IPropertyPage> created;
    // The exact code matters: it says that the class is unknown to COM, where a leftover key
    // pointing at a bad server would give a different error.
    EXPECT_EQ(CoCreateInstance(page, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, created.OutVoid()),
              REGDB_E_CLASSNOTREG);
  }
}

}  // namespace
