#include "tools/host/HostOutput.h"

#include <cstdio>
#include <vector>

#include "tools/common/windows/WorkFile.h"
#include "tools/host/GraphPlumbing.h"
#include "tools/host/Utf8Text.h"

namespace {

HRESULT LastFailure() {
  const DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

bool IsStandardOutput(const std::wstring &path) { return path == L"-"; }

// Whether the path names a device or a pipe (Wine shows them as no file at
// all to GetFileAttributes): those are written in place, never replaced.
bool IsDeviceOrPipe(const std::wstring &path) {
  const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// The folder part of a path, with its separator ("" for the current one).
std::wstring FolderOf(const std::wstring &path) {
  const size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

HRESULT Rewind(HANDLE file) {
  LARGE_INTEGER start = {};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ? S_OK : LastFailure();
}

// Writes all of `size` bytes; S_OK or the failure (a full disk).
HRESULT WriteAll(HANDLE file, const char *data, DWORD size) {
  for (DWORD done = 0, put = 0; done < size; done += put) {
    if (!WriteFile(file, data + done, size - done, &put, nullptr)) return LastFailure();
    if (put == 0) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  }
  return S_OK;
}

// Copies `from`, from its start, to `to` at its position; *readResult
// tells a failure to read apart from one to write.
HRESULT CopyFileBytes(HANDLE from, HANDLE to, HRESULT *readResult) {
  *readResult = Rewind(from);
  std::vector<char> chunk(1 << 16);
  for (DWORD got = 0; SUCCEEDED(*readResult);) {
    if (!ReadFile(from, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) *readResult = LastFailure();
    if (FAILED(*readResult) || got == 0) break;
    const HRESULT hr = WriteAll(to, chunk.data(), got);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

std::string WriteFailure(const std::string &name, HRESULT hr) {
  static const struct {
    DWORD error;
    const char *cause;
  } kCauses[] = {
      {ERROR_PATH_NOT_FOUND, "the directory does not exist"},
      {ERROR_DISK_FULL, "the disk is full"},
      {ERROR_HANDLE_DISK_FULL, "the disk is full"},
      {ERROR_FILENAME_EXCED_RANGE, "its name is too long"},
      {ERROR_NO_UNICODE_TRANSLATION, "the system's code page cannot spell its name"},
      {ERROR_SHARING_VIOLATION, "another program has it open"},
  };
  for (const auto &known : kCauses) {
    if (hr == HRESULT_FROM_WIN32(known.error)) return "cannot write " + name + ": " + known.cause;
  }
  return Failure(("cannot write " + name).c_str(), hr);
}

CHostOutput::CHostOutput(const std::wstring &path)
    : path_(path),
      name_(IsStandardOutput(path) ? "standard output" : Narrow(path)),
      inPlace_(IsStandardOutput(path) || IsDeviceOrPipe(path)) {}

CHostOutput::~CHostOutput() {
  if (file_ != INVALID_HANDLE_VALUE) RemoveWorkFile(work_, file_);
}

bool CHostOutput::Create(std::string *error) {
  if (!inPlace_) {
    const DWORD attributes = GetFileAttributesW(path_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      *error = "cannot write " + name_ + ": it is a directory";
      return false;
    }
    // Wine lets root replace a read-only file: it is refused here.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      *error = Failure(("cannot replace " + name_ + ", a read-only file").c_str(), E_ACCESSDENIED);
      return false;
    }
  }
  file_ = inPlace_ ? CreateWorkFile(TemporaryFolder(), FILE_ATTRIBUTE_TEMPORARY, &work_)
                   : CreateWorkFile(FolderOf(path_), 0, &work_);
  if (file_ == INVALID_HANDLE_VALUE) {
    *error = WriteFailure(name_, LastFailure());
    return false;
  }
  return true;
}

bool CHostOutput::HasBytes() const {
  LARGE_INTEGER size;
  return file_ != INVALID_HANDLE_VALUE && GetFileSizeEx(file_, &size) && size.QuadPart > 0;
}

std::FILE *CHostOutput::ReadBack() const {
  HANDLE copy;
  if (file_ == INVALID_HANDLE_VALUE || FAILED(Rewind(file_)) ||
      !DuplicateHandle(GetCurrentProcess(), file_, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return StreamOnHandle(copy, "rb");
}

HRESULT CHostOutput::RemakeWork() {
  std::wstring name;
  const HANDLE remade = CreateWorkFile(FolderOf(path_), 0, &name);
  if (remade == INVALID_HANDLE_VALUE) return LastFailure();
  HRESULT readResult;
  HRESULT hr = CopyFileBytes(file_, remade, &readResult);
  if (SUCCEEDED(hr)) hr = readResult;
  CloseHandle(file_);
  file_ = remade;
  work_ = name;
  if (SUCCEEDED(hr) && !KeepWorkFile(file_)) hr = LastFailure();
  if (SUCCEEDED(hr) && !NamesFile(work_, file_)) hr = HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
  return hr;
}

bool CHostOutput::Commit(std::string *error) {
  if (inPlace_) return CopyInPlace(error);
  // A temporary moved away and replaced while it was written (its bytes
  // went only through our handle) is written anew: the name that is no
  // longer ours is left alone. Kept first, so that closing it removes
  // nothing.
  if (!KeepWorkFile(file_)) {
    *error = WriteFailure(name_, LastFailure());
    return false;
  }
  HRESULT hr = NamesFile(work_, file_) ? S_OK : RemakeWork();
  if (SUCCEEDED(hr) && !FlushFileBuffers(file_)) hr = LastFailure();
  if (SUCCEEDED(hr)) {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!ReplaceWithWorkFile(work_, path_)) {
      hr = LastFailure();
      DeleteFileW(work_.c_str());  // named ours just before
    }
  }
  if (FAILED(hr)) {
    *error = hr == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)
                 ? "cannot write " + name_ + ": another program keeps replacing its temporary file"
                 : WriteFailure(name_, hr);
    return false;
  }
  return true;
}

// Standard output, a device or a pipe gets the finished file in order; the
// temporary goes when it is closed, never kept.
bool CHostOutput::CopyInPlace(std::string *error) {
  const HANDLE out = IsStandardOutput(path_)
                         ? GetStdHandle(STD_OUTPUT_HANDLE)
                         : CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    *error = WriteFailure(name_, LastFailure());
    return false;
  }
  HRESULT readResult;
  const HRESULT writeResult = CopyFileBytes(file_, out, &readResult);
  if (!IsStandardOutput(path_)) CloseHandle(out);
  if (FAILED(readResult)) *error = Failure("cannot read back the temporary file", readResult);
  if (FAILED(writeResult)) *error = WriteFailure(name_, writeResult);
  return SUCCEEDED(readResult) && SUCCEEDED(writeResult);
}
