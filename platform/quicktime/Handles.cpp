// Handles: a master pointer to a block that never moves. The handle points
// at the master pointer, the first field of its record, so that the record
// is found again from the handle.
#include <cstdlib>

#include "platform/quicktime/QuickTime.h"

namespace {

struct HandleRecord {
  char *data;  // first: a Handle is the address of this field
  int32_t size;
  int32_t locks;
};

HandleRecord *RecordOf(Handle h) { return reinterpret_cast<HandleRecord *>(h); }

}  // namespace

Handle NewHandleClear(int32_t size) {
  if (size < 0) return nullptr;
  auto *record = static_cast<HandleRecord *>(std::malloc(sizeof(HandleRecord)));
  if (!record) return nullptr;
  // At least one byte, so that *h is never null.
  record->data = static_cast<char *>(std::calloc(size_t(size ? size : 1), 1));
  if (!record->data) {
    std::free(record);
    return nullptr;
  }
  record->size = size;
  record->locks = 0;
  return &record->data;
}

void HLock(Handle h) {
  if (h) ++RecordOf(h)->locks;
}

void HUnlock(Handle h) {
  if (h && RecordOf(h)->locks > 0) --RecordOf(h)->locks;
}

void DisposeHandle(Handle h) {
  if (!h) return;
  std::free(RecordOf(h)->data);
  std::free(RecordOf(h));
}

int32_t GetHandleSize(Handle h) { return h ? RecordOf(h)->size : 0; }
