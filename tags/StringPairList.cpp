/*
 * Looks names up by a linear search in index order, so Set costs more as the list grows.
 */
#include "tags/StringPairList.h"

#include <cstring>
#include <new>

CStringPairList::~CStringPairList() {
  for (int32_t i = 0; i < items_.Count(); ++i) delete At(i);
  items_.Clear();
}

bool CStringPairList::Set(const char *name, const char *value) {
  if (!name) return false;
  if (CStringPair *existing = FindByName(name)) return existing->SetValue(value);
  CStringPair *pair = new (std::nothrow) CStringPair;
  // Add comes last: a pair that fails at any step is not in the list yet and can be deleted here.
  if (!pair || !pair->SetName(name) || !pair->SetValue(value) || items_.Add(pair) < 0) {
    delete pair;
    return false;
  }
  return true;
}

CStringPair *CStringPairList::FindByName(const char *text) const {
  if (!text) return nullptr;
  for (int32_t i = 0; i < items_.Count(); ++i)
    if (std::strcmp(At(i)->Name(), text) == 0) return At(i);
  return nullptr;
}
