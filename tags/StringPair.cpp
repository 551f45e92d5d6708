/*
 * Both texts go through one replace routine, which stores an empty text as null; the getters turn
 * that null back into "".
 */
#include "tags/StringPair.h"

#include <cstdlib>
#include <cstring>

namespace {

// Replaces *stored by a heap copy of text; an empty text is kept as null.
bool ReplaceText(char **stored, const char *text) {
  char *copy = nullptr;
  if (text && *text) {
    const size_t size = std::strlen(text) + 1;
    copy = static_cast<char *>(std::malloc(size));
    if (!copy) return false;
    std::memcpy(copy, text, size);
  }
  // The old text is freed only after the copy is made, so a failed allocation keeps it and text
  // may point into it.
  std::free(*stored);
  *stored = copy;
  return true;
}

}  // namespace

CStringPair::CStringPair() : name_(nullptr), value_(nullptr) {}

CStringPair::~CStringPair() {
  std::free(name_);
  std::free(value_);
}

bool CStringPair::SetName(const char *text) { return ReplaceText(&name_, text); }

bool CStringPair::SetValue(const char *text) { return ReplaceText(&value_, text); }

const char *CStringPair::Name() const { return name_ ? name_ : ""; }

const char *CStringPair::Value() const { return value_ ? value_ : ""; }
