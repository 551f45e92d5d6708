// The module as COM loads it: class objects, the mux from its factory
// (alone and aggregated), and when the module may be unloaded.
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "tests/windows/gifmux/MuxTestSupport.h"

namespace {

// These tests drive the module through its two exported functions, resolved by name once the base
// fixture has run. Class objects come from the first export, the mux comes from a class object,
// and the second export tells whether anything still holds the module. That answer depends on
// state shared by the whole module, so the tests release references in a fixed order and ask
// between the steps. The last test needs no class object and reads the version resource from the
// file itself.
typedef HRESULT(STDAPICALLTYPE *CanUnloadNowFunction)();

// {9E1D6C2B-3A4F-4E8D-B7C6-5D4E3F2A1B0C}: in no table.
const CLSID kUnknownClsid = {0x9E1D6C2B, 0x3A4F, 0x4E8D, {0xB7, 0xC6, 0x5D, 0x4E, 0x3F, 0x2A, 0x1B, 0x0C}};

// An outer object that aggregates an inner one: its own IUnknown, every
// other interface from the inner object.
class COuter : public IUnknown {
 public:
  // Answering IUnknown here and not from the inner object keeps COM's identity rule: whichever
  // interface a client starts from, asking for IUnknown must lead to this one pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown *>(this);
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Reaching zero deletes nothing, because the object lives on the test's stack; the count is only
  // there to be compared.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }

  // The inner object's own IUnknown, whose references are not counted in `references`. The test
  // fills it in and releases it by hand.
  IUnknown *inner = nullptr;
  std::atomic<ULONG> references{1};
};

class Module : public LoadedModuleTest {
 protected:
  void SetUp() override {
    LoadedModuleTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this one has to stop
    // by itself before it looks up exports.
    if (HasFatalFailure()) return;
    getClassObject_ = Export<GetClassObjectFunction>("DllGetClassObject");
    canUnloadNow_ = Export<CanUnloadNowFunction>("DllCanUnloadNow");
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
  }

  // ASSERT macros need a function returning void, so the class object comes back through a
  // pointer.
  void Factory(ComPtr<IClassFactory> *factory) {
    ASSERT_EQ(getClassObject_(CLSID_AnimatedGifMux, IID_IClassFactory, factory->OutVoid()), S_OK);
  }

  GetClassObjectFunction getClassObject_ = nullptr;
  CanUnloadNowFunction canUnloadNow_ = nullptr;
};

TEST_F(Module, HandsOutClassObjectsOnlyForItsCatalogue) {
  struct Case {
    const char *name;
    CLSID clsid;
    IID iid;
    HRESULT result;
  };
  const Case cases[] = {
      {"the mux as IClassFactory", CLSID_AnimatedGifMux, IID_IClassFactory, S_OK},
      {"the mux as IUnknown", CLSID_AnimatedGifMux, IID_IUnknown, S_OK},
      {"the mux as IStream", CLSID_AnimatedGifMux, IID_IStream, E_NOINTERFACE},
      {"a class outside the table", kUnknownClsid, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null start value shows that a refused request clears the caller's pointer; starting
    // from null would prove nothing.
    IUnknown *object = reinterpret_cast<IUnknown *>(1);
    EXPECT_EQ(getClassObject_(c.clsid, c.iid, reinterpret_cast<void **>(&object)), c.result);
    if (SUCCEEDED(c.result)) {
      ASSERT_NE(object, nullptr);
      object->Release();
    } else {
      EXPECT_EQ(object, nullptr);
    }
  }
  EXPECT_EQ(getClassObject_(CLSID_AnimatedGifMux, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(Module, TheFactoryMakesTheMux) {
  ComPtr<IClassFactory> factory;
  Factory(&factory);
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()), S_OK);
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_AnimatedGifMux);
  for (const wchar_t *name : {L"XForm In", L"XForm Out"}) {
    ComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(name, pin.Out()), S_OK);
  }
  // Each of these must be reachable from the filter's own interface, since hosts query the filter
  // for them.
  for (const IID &iid : {IID_IProgressPosition, IID_IAnimatedGifLoop, IID_IAnimatedGifSharedColorTable,
                         IID_IMediaFilter, IID_IPersist, IID_IAMovieSetup}) {
    ComPtr<IUnknown> answer;
    EXPECT_EQ(filter->QueryInterface(iid, answer.OutVoid()), S_OK);
  }
  ComPtr<IUnknown> none;
  EXPECT_EQ(filter->QueryInterface(IID_IStream, none.OutVoid()), E_NOINTERFACE);
}

TEST_F(Module, AnAggregatedMuxAnswersForItsOuterObject) {
  ComPtr<IClassFactory> factory;
  Factory(&factory);
  COuter outer;
  ComPtr<IUnknown> refused;
  // An aggregating caller may ask only for IUnknown at creation, as it needs the inner object's
  // own one; with any other interface the factory has to refuse.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IBaseFilter, refused.OutVoid()), CLASS_E_NOAGGREGATION);
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void **>(&outer.inner)), S_OK);

  // Raw pointers from here on, so that each Release is explicit and the outer count can be
  // followed: 1 at the start, 2 with progress, 3 while identity or filter is also held, then back
  // to 1.
  IProgressPosition *progress = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IProgressPosition, reinterpret_cast<void **>(&progress)), S_OK);
  // The references of the mux's interfaces are the outer object's.
  EXPECT_EQ(outer.references, 2u);
  IUnknown *identity = nullptr;
  ASSERT_EQ(progress->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown *>(&outer));
  identity->Release();
  IBaseFilter *filter = nullptr;
  ASSERT_EQ(progress->QueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&filter)), S_OK);
  EXPECT_EQ(outer.references, 3u);
  filter->Release();
  progress->Release();
  EXPECT_EQ(outer.references, 1u);
  // The inner IUnknown's own count keeps the mux alive until here.
  factory.Reset();
  // The factory is gone and the outer count is back at 1, so S_FALSE can only come from the inner
  // object.
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  outer.inner->Release();
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(Module, CanUnloadOnlyWhenNoObjectAndNoLockIsAlive) {
  EXPECT_EQ(canUnloadNow_(), S_OK);
  ComPtr<IClassFactory> factory;
  Factory(&factory);
  // The class object alone is enough to keep the module loaded.
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()), S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Reset();
  filter.Reset();
  // Both objects are released, so the lock by itself must hold the module.
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  // The lock belongs to the module and not to the class object that took it: a newly fetched one
  // can undo it.
  Factory(&factory);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  // More unlocks than locks do not leave the count below zero.
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Reset();
  EXPECT_EQ(canUnloadNow_(), S_OK);
  Factory(&factory);
  // Checks the floor of the count. Had the extra unlock taken it to -1, this lock would only bring
  // it back to 0 and the module would report that it can go.
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Reset();
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
}

TEST(ModuleFile, CarriesItsVersionAndTheSelfRegistrationMark) {
  const std::wstring path = ModulePath();
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  // The root block is the fixed version record. The pointer leads into `info`, so that buffer must
  // outlive its use.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
  // Each DWORD packs two parts, the high word first: 7 and 7 here, 16 and 1904 in the next, which
  // together read 7.7.16.1904.
  EXPECT_EQ(fixed->dwFileVersionMS, (7u << 16) | 7u);
  EXPECT_EQ(fixed->dwFileVersionLS, (16u << 16) | 1904u);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  const std::pair<const wchar_t *, const wchar_t *> texts[] = {
      {L"FileVersion", L"7, 7, 16, 1904"}, {L"ProductVersion", L"7, 7, 16, 1904"}, {L"OLESelfRegister", L"AM20"}};
  for (const auto &text : texts) {
    wchar_t *value = nullptr;
    // The block name is the language 0409 (US English) followed by the code page 04B0, which is
    // 1200, Unicode.
    std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + text.first;
    ASSERT_TRUE(VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void **>(&value), &length));
    EXPECT_EQ(std::wstring(value), text.second);
  }
}

}  // namespace
