// An ordered list of owned name and value pairs. Filled through Set, no two
// pairs share a name; pairs stay in the order in which they were added.
#pragma once
#include <cstdint>
#include "support/PtrArray.h"
#include "tags/StringPair.h"

class CStringPairList {
 public:
  CStringPairList() = default;
  // Destroys every pair, in index order.
  virtual ~CStringPairList();
  CStringPairList(const CStringPairList &) = delete;
  CStringPairList &operator=(const CStringPairList &) = delete;

  // Replaces the value of the pair named `name`, or appends a new pair with
  // copies of both texts. False, with the list unchanged, for a null name
  // or when memory is short.
  bool Set(const char *name, const char *value);

  int32_t Count() const { return items_.Count(); }
  // Null when the index is negative or not below Count().
  CStringPair *At(int32_t index) const { return static_cast<CStringPair *>(items_.At(index)); }
  // The pair with the lowest index whose name equals `text` byte for byte;
  // null when none does or `text` is null.
  CStringPair *FindByName(const char *text) const;

 private:
  PtrArray items_;
};
