/*
 * Keeps its own 64-bit cursor rather than relying on the system's file pointer: Seek only changes
 * the cursor, and each write sets the file pointer first. Create or Attach must succeed before
 * WriteAt, Write or Seek, which otherwise return E_UNEXPECTED. Both close whatever was open
 * before.
 */
#include "tools/host/PositionedFile.h"

#include <objidl.h>

namespace {

HRESULT LastError() {
  DWORD error = GetLastError();
  // HRESULT_FROM_WIN32(0) is S_OK, so a missing code must become E_FAIL to count as a failure.
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

CPositionedFile::CPositionedFile() : handle_(INVALID_HANDLE_VALUE), cursor_(0) {}

CPositionedFile::~CPositionedFile() { Close(); }

HRESULT CPositionedFile::Create(const WCHAR *path) {
  Close();
  handle_ = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) return LastError();
  cursor_ = 0;
  return S_OK;
}

HRESULT CPositionedFile::Attach(HANDLE file) {
  Close();
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &handle_, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    handle_ = INVALID_HANDLE_VALUE;
    return LastError();
  }
  LARGE_INTEGER start = {};
  // SetEndOfFile cuts at the file pointer, so the move to 0 has to come first. A duplicate shares
  // that pointer with the caller's handle.
  if (!SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
    // Taken before Close, since CloseHandle may change the last error.
    const HRESULT hr = LastError();
    Close();
    return hr;
  }
  cursor_ = 0;
  return S_OK;
}

void CPositionedFile::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

HRESULT CPositionedFile::WriteAt(uint64_t position, const void *data, uint32_t length) {
  if (!IsOpen()) return E_UNEXPECTED;
  LARGE_INTEGER where;
  where.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(handle_, where, nullptr, FILE_BEGIN)) return LastError();
  // A write that the disk cuts short is tried again for the rest, which
  // then fails with the cause (a full disk).
  const BYTE *rest = static_cast<const BYTE *>(data);
  for (uint32_t left = length; left > 0;) {
    DWORD written = 0;
    if (!WriteFile(handle_, rest, left, &written, nullptr)) return LastError();
    if (written == 0) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    rest += written;
    left -= written;
  }
  // Reached only when everything was written: 20 bytes at 100 leave the cursor at 120, while a
  // failure leaves it where it was.
  cursor_ = position + length;
  return S_OK;
}

HRESULT CPositionedFile::Write(const void *data, uint32_t length) { return WriteAt(cursor_, data, length); }

HRESULT CPositionedFile::Seek(int64_t move, DWORD origin, uint64_t *position) {
  if (!IsOpen()) return E_UNEXPECTED;
  int64_t base = 0;
  if (origin == STREAM_SEEK_CUR) {
    base = static_cast<int64_t>(cursor_);
  } else if (origin == STREAM_SEEK_END) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) return LastError();
    base = size.QuadPart;
  } else if (origin != STREAM_SEEK_SET) {
    return STG_E_INVALIDFUNCTION;
  }
  // A target before the start is refused with the cursor unmoved, such as -11 from 10; one past
  // the end is accepted.
  if (base + move < 0) return STG_E_INVALIDFUNCTION;
  cursor_ = static_cast<uint64_t>(base + move);
  if (position) *position = cursor_;
  return S_OK;
}
