// A byte sink on a file: one named, created on the first write (so that an
// export that never writes leaves no file) and closed by Close or the
// destructor, on Windows shared with no other writer while it is open; or
// one the caller made and keeps, written from its start and only flushed by
// Close, so that no name is ever opened (nothing can be planted under it).
#pragma once

#include <cstdio>
#include <string>

#include "platform/quicktime/QuickTime.h"
#include "support/ByteSink.h"

// The file an export writes: `open` when the caller made it, else `path`.
struct ExportTarget {
  std::string path;
  std::FILE *open = nullptr;
};

class CFileByteSink : public CByteSink {
 public:
  explicit CFileByteSink(ExportTarget target);
  ~CFileByteSink() override;
  CFileByteSink(const CFileByteSink &) = delete;
  CFileByteSink &operator=(const CFileByteSink &) = delete;

  bool Write(const uint8_t *data, size_t size) override;
  bool WriteAt(uint64_t offset, const uint8_t *data, size_t size) override;

  // Flushes the file and closes it unless the caller owns it; true when
  // everything reached it.
  bool Close();
  // noErr, or the first failure (fnfErr, wrPermErr, opWrErr, dskFulErr,
  // ioErr).
  OSErr Error() const { return error; }

 private:
  bool Open();
  // fseek after a checked flush; false (with the error kept) on failure.
  bool Seek(long offset, int origin);
  bool Fail();

  std::string path;
  FILE *file = nullptr;
  bool owned = true;  // false: the caller's file, never closed here
  uint64_t end = 0;  // bytes appended so far
  OSErr error = noErr;
};
