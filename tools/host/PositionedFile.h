// A file written at given byte positions, with a cursor for sequential
// writes: what a stream sink needs. Gaps read back as zeros.
#pragma once

#include <cstdint>

#include "platform/win32/Win32.h"

class CPositionedFile {
 public:
  CPositionedFile();
  virtual ~CPositionedFile();
  CPositionedFile(const CPositionedFile &) = delete;
  CPositionedFile &operator=(const CPositionedFile &) = delete;

  // Creates or truncates the file; the cursor goes to 0.
  HRESULT Create(const WCHAR *path);
  // Writes a duplicate of an open file instead, emptied; the cursor goes
  // to 0. The caller keeps its handle.
  HRESULT Attach(HANDLE file);
  void Close();
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  // Writes all bytes at position; the cursor moves past them.
  HRESULT WriteAt(uint64_t position, const void *data, uint32_t length);
  // Writes at the cursor.
  HRESULT Write(const void *data, uint32_t length);
  // Moves the cursor like IStream::Seek (STREAM_SEEK_SET, _CUR, _END).
  HRESULT Seek(int64_t move, DWORD origin, uint64_t *position);

 private:
  HANDLE handle_;
  uint64_t cursor_;
};
