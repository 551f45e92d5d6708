// What the Windows tests of the filters share: a filter the test made held
// as IBaseFilter, and the module beside the test, by path or loaded.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/dshow/base/ComPtr.h"

// A referenced IBaseFilter of an object the test made with new.
template <class Filter>
void Hold(Filter *filter, ComPtr<IBaseFilter> *out) {
  filter->NonDelegatingQueryInterface(IID_IBaseFilter, out->OutVoid());
}

// A new filter of the module's, made by its class factory's creation
// function and held in *out as IBaseFilter; the object (alive while *out or
// another interface of it is held), or null when it could not be made.
template <class Filter>
Filter *MakeFilter(ComPtr<IBaseFilter> *out) {
  HRESULT hr = S_OK;
  auto *object = Filter::CreateInstance(nullptr, &hr);
  if (!object) return nullptr;
  Hold(object, out);
  return out->Get() ? static_cast<Filter *>(object) : nullptr;
}

// The first pin of a filter in that direction, held in *out; null when it
// has none.
IPin *Pin(IBaseFilter *filter, PIN_DIRECTION direction, ComPtr<IPin> *out);

// A chain of filters the test drives without a graph, named upstream first
// (null ones are passed over). Pause goes downstream first, so that each
// filter finds the one after it paused; Stop goes upstream first and tries
// every filter. The first failure, or S_OK.
HRESULT PauseChain(std::initializer_list<IBaseFilter *> upstreamFirst);
HRESULT StopChain(std::initializer_list<IBaseFilter *> upstreamFirst);

// animux.ax, built beside the test.
std::wstring ModulePath();

// $ANIMUX_ARTIFACTS as Wine's drive Z names it: where a test leaves files
// for a checker outside Wine; empty when unset.
std::wstring ArtifactsDirectory();

// The module's exports.
typedef HRESULT(STDAPICALLTYPE *GetClassObjectFunction)(REFCLSID, REFIID, void **);
typedef HRESULT(STDAPICALLTYPE *RegisterFunction)();

// COM for the test's thread, and the module loaded from beside the test.
class LoadedModuleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The module's export of that name; null when it has none.
  template <class Function>
  Function Export(const char *name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module_, name)));
  }
  // A filter of that class from the module's own class factory (the
  // registry is not asked), held in *out; the first failure, or S_OK.
  HRESULT FactoryFilter(REFCLSID clsid, ComPtr<IBaseFilter> *out) const;

  HMODULE module_ = nullptr;
};
