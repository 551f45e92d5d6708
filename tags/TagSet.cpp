/*
 * Filters out unusable tags, then turns the list's result into an HRESULT.
 */
#include "tags/TagSet.h"

HRESULT CTagSet::SetTag(const char *name, const char *value) {
  if (!name || !*name || !value) return S_OK;
  return tags_.Set(name, value) ? S_OK : E_OUTOFMEMORY;
}
