// A reference to a COM interface, released when the holder goes; and a
// reference taken for the length of one block.
#pragma once

#include "platform/dshow/base/DirectShow.h"

template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr &) = delete;
  ComPtr &operator=(const ComPtr &) = delete;
  ~ComPtr() { Reset(); }

  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // For a call that hands out a referenced interface; the old one goes.
  Interface **Out() {
    Reset();
    return &p_;
  }
  void **OutVoid() { return reinterpret_cast<void **>(Out()); }
  Interface *Get() const { return p_; }
  // Hands the reference to the caller, who releases it.
  Interface *Detach() {
    Interface *p = p_;
    p_ = nullptr;
    return p;
  }
  Interface *operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  Interface *p_ = nullptr;
};

// Keeps an object alive for one block: a call that may lead to the last
// other reference going (a graph let go by the host meanwhile, torn down on
// this thread) is done with the object before it goes.
class CBlockReference {
 public:
  explicit CBlockReference(IUnknown *object) : object_(object) { object_->AddRef(); }
  ~CBlockReference() { object_->Release(); }
  CBlockReference(const CBlockReference &) = delete;
  CBlockReference &operator=(const CBlockReference &) = delete;

 private:
  IUnknown *const object_;
};
