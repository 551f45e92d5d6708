// The tags a host attaches to an export, each a name (an ID3v2.2 frame
// identifier such as "TT2", though any non-empty name is taken) and a value.
// Tags accumulate for the life of the set; a tag set again gets the new
// value in its old place. The export filter puts its COM face on this.
#pragma once
#include "platform/win32/Win32.h"
#include "tags/StringPairList.h"

class CTagSet {
 public:
  CTagSet() = default;
  virtual ~CTagSet() = default;
  CTagSet(const CTagSet &) = delete;
  CTagSet &operator=(const CTagSet &) = delete;

  // Stores the tag when `name` is neither null nor empty and `value` is not
  // null (an empty value is kept as an empty text). S_OK, also when the call
  // is ignored; E_OUTOFMEMORY when the tag could not be stored.
  HRESULT SetTag(const char *name, const char *value);

  const CStringPairList &Tags() const { return tags_; }

 private:
  CStringPairList tags_;
};
