/*
 * Treats the bytes of a ByteBuffer as consecutive pointers. The count is derived from the buffer's
 * size, so adding or removing an entry needs no separate counter.
 */
#include "support/PtrArray.h"

#include <cstring>

namespace {
const uint32_t kEntry = sizeof(void *);
}

PtrArray::~PtrArray() {}

void **PtrArray::Entries() const {
  return reinterpret_cast<void **>(const_cast<uint8_t *>(entries_.Data()));
}

int32_t PtrArray::Count() const { return static_cast<int32_t>(entries_.Size() / kEntry); }

void *PtrArray::At(int32_t index) const {
  if (index < 0 || index >= Count())
    return nullptr;
  return Entries()[index];
}

int32_t PtrArray::Add(void *item) {
  int32_t index = Count();
  // Indexes are signed 32-bit, and -1 is kept for failure; an append of less than a whole entry
  // counts as one.
  if (index == INT32_MAX || entries_.Append(&item, kEntry) != kEntry)
    return -1;
  return index;
}

int32_t PtrArray::InsertAt(void *item, int32_t pos) {
  int32_t count = Count();
  if (pos < 0 || pos > count)
    pos = count;
  if (count == INT32_MAX || !entries_.Insert(&item, kEntry, static_cast<uint32_t>(pos) * kEntry))
    return -1;
  return pos;
}

int32_t PtrArray::IndexOf(void *item) const {
  void **entries = Entries();
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (entries[i] == item)
      return i;
  return -1;
}

void PtrArray::RemoveAt(int32_t index) {
  int32_t count = Count();
  if (index < 0 || index >= count)
    return;
  void **entries = Entries();
  // With 5 entries and index 1, the 3 behind it move down one slot. The ranges overlap, hence
  // memmove; removing the last entry moves nothing.
  std::memmove(entries + index, entries + index + 1, (count - index - 1) * kEntry);
  entries_.SetSize(entries_.Size() - kEntry);
}

void PtrArray::Remove(void *item) { RemoveAt(IndexOf(item)); }

void PtrArray::Clear() { entries_.Clear(); }
