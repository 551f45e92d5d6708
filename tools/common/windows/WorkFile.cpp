/*
 * Creates, identifies, keeps or removes, and moves into place a temporary file through Win32
 * handles. A new file is marked for deletion as soon as it exists, so a caller has to call
 * KeepWorkFile before closing it and passing its name to ReplaceWithWorkFile, while RemoveWorkFile
 * is the way out on failure. StreamOnHandle hands the same handle to the C runtime, whose stream
 * then owns it.
 */
#include "tools/common/windows/WorkFile.h"

#include <cwchar>

#include <fcntl.h>
#include <io.h>

namespace {

bool IdentityOf(HANDLE file, BY_HANDLE_FILE_INFORMATION *identity) {
  return GetFileInformationByHandle(file, identity) != FALSE;
}

bool SetDeletedOnClose(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(deleted)};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

}  // namespace

HANDLE CreateWorkFile(const std::wstring &folder, DWORD flags, std::wstring *name) {
  // Shared by all threads of the process; the interlocked increment gives each attempt its own
  // number. In process 0x1a2c the first name is ".animux-1a2c-1.tmp".
  static LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t leaf[64];
    std::swprintf(leaf, 64, L".animux-%lx-%lx.tmp", GetCurrentProcessId(),
                  static_cast<unsigned long>(InterlockedIncrement(&counter)));
    const std::wstring candidate = folder + leaf;
    // DELETE access is what lets SetDeletedOnClose work on this handle, and CREATE_NEW fails on an
    // existing name instead of opening that file.
    const HANDLE file = CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      // A system without it keeps the file, which a failure removes by name.
      SetDeletedOnClose(file, true);
      *name = candidate;
      return file;
    }
    // Only a taken name is worth another number; another error would just repeat, and it stays as
    // the last error for the caller.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

bool KeepWorkFile(HANDLE file) { return SetDeletedOnClose(file, false); }

void RemoveWorkFile(const std::wstring &name, HANDLE file) {
  // The name is compared while the handle is still open, but deleted after it closes, because the
  // handle does not share deletion.
  const bool byName = !SetDeletedOnClose(file, true) && NamesFile(name, file);
  CloseHandle(file);
  if (byName) DeleteFileW(name.c_str());
}

bool NamesFile(const std::wstring &name, HANDLE file) {
  // Opened for its attributes alone, which no sharing mode refuses.
  const HANDLE named = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION ours, theirs;
  // Volume serial number and file index together identify a file, whatever path led to it; a
  // failed query counts as a different file.
  const bool same = IdentityOf(file, &ours) && IdentityOf(named, &theirs) &&
                    ours.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                    ours.nFileIndexHigh == theirs.nFileIndexHigh && ours.nFileIndexLow == theirs.nFileIndexLow;
  CloseHandle(named);
  return same;
}

bool ReplaceWithWorkFile(const std::wstring &work, const std::wstring &target) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails rather than turning into a copy.
  return MoveFileExW(work.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

std::FILE *StreamOnHandle(HANDLE file, const char *mode) {
  // "rb" gives a read-only descriptor; "w+b" and "r+b" give one for both directions.
  const bool reads = mode[0] == 'r' && mode[1] != '+';
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), (reads ? _O_RDONLY : _O_RDWR) | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE *stream = _fdopen(descriptor, mode);
  // From here the descriptor owns the handle, so _close releases both and CloseHandle must not
  // follow.
  if (!stream) _close(descriptor);
  return stream;
}

std::wstring TemporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // On success the length leaves out the terminator; 0 means failure, and more than MAX_PATH is
  // the size a larger buffer would need.
  return length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : std::wstring();
}
