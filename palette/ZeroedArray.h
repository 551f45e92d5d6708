// An array that starts all zero, from calloc: a large one costs only the
// pages it is used in (the system hands out zeroed pages), not a fill of
// the whole. For trivial element types.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};

template <class T>
using ZeroedArray = std::unique_ptr<T[], FreeDeleter>;

// Null when out of memory.
template <class T>
ZeroedArray<T> AllocateZeroed(size_t count) {
  return ZeroedArray<T>(static_cast<T *>(std::calloc(count, sizeof(T))));
}
