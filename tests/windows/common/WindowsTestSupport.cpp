/*
 * Locates the module and the artifacts directory, loads the module for a fixture, and finds pins
 * and drives filters without a graph. SetUp's module handle serves FactoryFilter's export lookup
 * until TearDown frees it. Interfaces handed out go through a ComPtr that the caller keeps, and
 * that is emptied before the search or creation starts.
 */
#include "tests/windows/common/WindowsTestSupport.h"

#include <cstdlib>
#include <iterator>

std::wstring ModulePath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring module = path;
  // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, which leaves the bare
  // file name.
  return module.substr(0, module.find_last_of(L'\\') + 1) + L"animux.ax";
}

std::wstring ArtifactsDirectory() {
  const char *unixPath = std::getenv("ANIMUX_ARTIFACTS");
  if (!unixPath || !*unixPath) return L"";
  std::wstring path = L"Z:";
  // "/tmp/out" becomes "Z:\tmp\out".
  for (const char *c = unixPath; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return path;
}

void LoadedModuleTest::SetUp() {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  module_ = LoadLibraryW(ModulePath().c_str());
  ASSERT_NE(module_, nullptr);
}

HRESULT LoadedModuleTest::FactoryFilter(REFCLSID clsid, ComPtr<IBaseFilter> *out) const {
  out->Reset();
  auto getClassObject = Export<GetClassObjectFunction>("DllGetClassObject");
  if (!getClassObject) return E_NOTIMPL;
  ComPtr<IClassFactory> factory;
  HRESULT hr = getClassObject(clsid, IID_IClassFactory, factory.OutVoid());
  return FAILED(hr) ? hr : factory->CreateInstance(nullptr, IID_IBaseFilter, out->OutVoid());
}

void LoadedModuleTest::TearDown() {
  if (module_) FreeLibrary(module_);
  CoUninitialize();
}

IPin *Pin(IBaseFilter *filter, PIN_DIRECTION direction, ComPtr<IPin> *out) {
  out->Reset();
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.Out()))) return nullptr;
  IPin *pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION found;
    pin->QueryDirection(&found);
    if (found == direction) {
      *out->Out() = pin;
      // The reference from Next now belongs to *out, so the returned pointer is borrowed and the
      // caller does not release it.
      return pin;
    }
    pin->Release();
  }
  return nullptr;
}

HRESULT PauseChain(std::initializer_list<IBaseFilter *> upstreamFirst) {
  for (auto filter = std::rbegin(upstreamFirst); filter != std::rend(upstreamFirst); ++filter) {
    if (!*filter) continue;
    HRESULT hr = (*filter)->Pause();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT StopChain(std::initializer_list<IBaseFilter *> upstreamFirst) {
  HRESULT result = S_OK;
  for (IBaseFilter *filter : upstreamFirst) {
    if (!filter) continue;
    HRESULT hr = filter->Stop();
    // A later failure does not replace the first.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}
