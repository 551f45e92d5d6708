// Keeps a file mapping readable when the file shrinks under it: a SIGBUS
// inside a watched range puts zeros over the page and marks the range
// damaged, so that its reader can tell the bytes it got were not the
// file's. A SIGBUS anywhere else is left to the action there was before.
#pragma once
#include <cstddef>

namespace mapping_guard {

// Watches [begin, begin + bytes); -1 when too many ranges are watched (the
// caller then reads instead of mapping).
int Watch(const void *begin, size_t bytes);
// Whether a page of the range faulted since Watch. Any thread.
bool Damaged(int watch);
// Before the range is unmapped.
void Unwatch(int watch);

}  // namespace mapping_guard
