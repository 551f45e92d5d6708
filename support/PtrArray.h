// A growable array of object pointers kept in a ByteBuffer. It owns nothing:
// the owner deletes the items.
#pragma once
#include <cstdint>

#include "support/ByteBuffer.h"

class PtrArray {
public:
  PtrArray() = default;
  virtual ~PtrArray();
  PtrArray(const PtrArray &) = delete;
  PtrArray &operator=(const PtrArray &) = delete;

  int32_t Count() const;
  // Null when the index is out of range.
  void *At(int32_t index) const;
  // The new entry's index, or -1 when the array could not grow.
  int32_t Add(void *item);
  // A position outside 0..Count() appends. Returns the position used, or -1
  // when the array could not grow.
  int32_t InsertAt(void *item, int32_t pos);
  // The highest index holding the pointer, or -1.
  int32_t IndexOf(void *item) const;
  // Later entries move down; an index out of range (-1 included) does nothing.
  void RemoveAt(int32_t index);
  // Removes the last occurrence of the pointer, if any.
  void Remove(void *item);
  // Frees the entry storage; the items stay alive.
  void Clear();

private:
  void **Entries() const;

  ByteBuffer entries_;
};
