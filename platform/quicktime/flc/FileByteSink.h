// A byte sink on a file, created on the first write (so that an export that
// never writes leaves no file) and closed by Close or the destructor. On
// Windows no other writer shares the file while it is open.
#pragma once

#include <cstdio>
#include <string>

#include "platform/quicktime/QuickTime.h"
#include "support/ByteSink.h"

class CFileByteSink : public CByteSink {
 public:
  explicit CFileByteSink(std::string path);
  ~CFileByteSink() override;
  CFileByteSink(const CFileByteSink &) = delete;
  CFileByteSink &operator=(const CFileByteSink &) = delete;

  bool Write(const uint8_t *data, size_t size) override;
  bool WriteAt(uint64_t offset, const uint8_t *data, size_t size) override;

  // Flushes and closes the file; true when everything reached it.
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
  uint64_t end = 0;  // bytes appended so far
  OSErr error = noErr;
};
