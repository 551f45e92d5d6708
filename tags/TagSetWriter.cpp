#include "tags/TagSetWriter.h"

// Passes the COM call on unchanged to the embedded tag set.
HRESULT STDMETHODCALLTYPE CTagSetWriter::SetTag(const char *name, const char *value) {
  return tags_.SetTag(name, value);
}
