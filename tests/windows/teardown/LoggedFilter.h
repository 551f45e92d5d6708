// A filter of any kind that notes in a teardown log when it is stopped,
// leaves its graph and is destroyed (and whether a pin of it was still
// connected then).
#pragma once

#include <string>
#include <utility>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/BasePin.h"
#include "tests/windows/teardown/TeardownLog.h"

template <class Filter>
class CLogged : public Filter {
 public:
  template <class... Arguments>
  CLogged(CTeardownLog *log, const wchar_t *name, Arguments &&...arguments)
      : Filter(std::forward<Arguments>(arguments)...), log_(log), name_(name) {}

  ~CLogged() override { log_->Note(name_, AnyPinConnected() ? "destroyed connected" : "destroyed"); }

  HRESULT STDMETHODCALLTYPE Stop() override {
    log_->Note(name_, "stop");
    return Filter::Stop();
  }

  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) override {
    if (!graph) log_->Note(name_, "leave");
    return Filter::JoinFilterGraph(graph, name);
  }

 private:
  bool AnyPinConnected() {
    for (int i = 0; i < this->GetPinCount(); ++i) {
      CBasePin *pin = this->GetPin(i);
      if (pin && pin->IsConnected()) return true;
    }
    return false;
  }

  CTeardownLog *const log_;
  const std::wstring name_;
};
