#include "platform/quicktime/flc/FileByteSink.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <share.h>

#include "platform/win32/Win32.h"
#endif

namespace {

OSErr ErrorFromErrno(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return fnfErr;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return wrPermErr;
    case ENOSPC:
#ifdef EFBIG
    case EFBIG:
#endif
      return dskFulErr;
    case ENOMEM:
      return memFullErr;
    default:
      return ioErr;
  }
}

}  // namespace

CFileByteSink::CFileByteSink(ExportTarget target)
    : path(std::move(target.path)), file(target.open), owned(target.open == nullptr) {}

CFileByteSink::~CFileByteSink() { Close(); }

bool CFileByteSink::Open() {
  if (file) return true;
  if (error != noErr) return false;
  errno = 0;
#ifdef _WIN32
  // A read-only file is refused as Windows refuses it, whoever runs the
  // export (Wine lets root truncate it).
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    errno = EACCES;
    return Fail();
  }
  // No other writer may share the file while it is written: a second export
  // to the same name fails with the sharing error instead of mixing frames.
  _doserrno = 0;
  file = _fsopen(path.c_str(), "wb", _SH_DENYWR);
  if (!file && _doserrno == ERROR_SHARING_VIOLATION && error == noErr) error = opWrErr;
#else
  file = std::fopen(path.c_str(), "wb");
#endif
  if (!file) return Fail();
  return true;
}

bool CFileByteSink::Fail() {
  if (error == noErr) error = ErrorFromErrno(errno);
  return false;
}

bool CFileByteSink::Write(const uint8_t *data, size_t size) {
  if (!Open()) return false;
  errno = 0;
  if (size && std::fwrite(data, 1, size, file) != size) return Fail();
  end += size;
  return true;
}

bool CFileByteSink::WriteAt(uint64_t offset, const uint8_t *data, size_t size) {
  if (!Open()) return false;
  // Only the header and first frame are ever rewritten; fseek takes a long,
  // which is 32-bit on Windows.
  if (offset > end || size > end - offset || offset + size > uint64_t(LONG_MAX)) {
    errno = EINVAL;
    return Fail();
  }
  if (!Seek(long(offset), SEEK_SET)) return false;
  if (size && std::fwrite(data, 1, size, file) != size) return Fail();
  return Seek(0, SEEK_END);
}

bool CFileByteSink::Seek(long offset, int origin) {
  // Flushed apart: a runtime's fseek may drop buffered bytes it could not
  // write and still succeed, which would hide a full disk.
  errno = 0;
  if (std::fflush(file) != 0) return Fail();
  errno = 0;
  return std::fseek(file, offset, origin) == 0 || Fail();
}

bool CFileByteSink::Close() {
  if (!file) return error == noErr;
  errno = 0;
  bool flushed = std::fflush(file) == 0;
  if (!flushed) Fail();
  errno = 0;
  bool closed = !owned || std::fclose(file) == 0;
  file = nullptr;
  if (!closed) Fail();
  return error == noErr;
}
