// The tag set behind ITagWriter: a CTagSet answered through COM as an
// interface of the object that embeds it (its IUnknown methods go to that
// object), so the host attaches tags through the export filter itself.
#pragma once

#include "platform/dshow/base/NestedInterface.h"
#include "tags/TagSet.h"
#include "animux/TagWriter.h"

class CTagSetWriter : public CNestedInterface<ITagWriter> {
 public:
  // owner: the controlling IUnknown of the embedding object.
  explicit CTagSetWriter(IUnknown *owner) : CNestedInterface<ITagWriter>(owner) {}

  HRESULT STDMETHODCALLTYPE SetTag(const char *name, const char *value) override;

  const CStringPairList &Tags() const { return tags_.Tags(); }

 private:
  CTagSet tags_;
};
