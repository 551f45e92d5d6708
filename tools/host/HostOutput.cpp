#include "tools/host/HostOutput.h"

#include <cstdio>
#include <vector>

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

// Whether the code page spells the text exactly: filters that take a
// narrow name need it.
bool CodePageSpells(const std::wstring &text) {
  if (GetACP() == CP_UTF8) return true;
  BOOL lossy = FALSE;
  return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr, &lossy) > 0 &&
         !lossy;
}

// The folder's short name when the code page cannot spell its long one
// (the short name is ASCII); else the folder as given.
std::wstring SpellableFolder(const std::wstring &folder) {
  if (folder.empty() || CodePageSpells(folder)) return folder;
  wchar_t shortName[MAX_PATH];
  const DWORD length = GetShortPathNameW(folder.c_str(), shortName, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return folder;
  return shortName;
}

std::wstring TemporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  return length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// Creates a new file of a unique name in the folder, never one that was
// there; S_OK with its name, or the failure.
HRESULT CreateUniqueFile(const std::wstring &folder, std::wstring *name) {
  static LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t leaf[64];
    std::swprintf(leaf, 64, L".animux-%lx-%lx.tmp", GetCurrentProcessId(),
                  static_cast<unsigned long>(InterlockedIncrement(&counter)));
    const std::wstring candidate = folder + leaf;
    const HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      *name = candidate;
      return S_OK;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return LastFailure();
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

// Writes the file's bytes to disk; S_OK or the failure.
HRESULT FlushFile(const std::wstring &path) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastFailure();
  const HRESULT hr = FlushFileBuffers(file) ? S_OK : LastFailure();
  CloseHandle(file);
  return hr;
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
  if (!work_.empty() && !committed_) DeleteFileW(work_.c_str());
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
  const std::wstring folder = inPlace_ ? TemporaryFolder() : SpellableFolder(FolderOf(path_));
  const HRESULT hr = CreateUniqueFile(folder, &work_);
  if (FAILED(hr)) {
    *error = WriteFailure(name_, hr);
    return false;
  }
  return true;
}

bool CHostOutput::HasBytes() const {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return !work_.empty() && GetFileAttributesExW(work_.c_str(), GetFileExInfoStandard, &data) &&
         (data.nFileSizeHigh || data.nFileSizeLow);
}

bool CHostOutput::Commit(std::string *error) {
  if (inPlace_) return CopyInPlace(error);
  HRESULT hr = FlushFile(work_);
  if (SUCCEEDED(hr) && !MoveFileExW(work_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    hr = LastFailure();
  }
  if (FAILED(hr)) {
    *error = WriteFailure(name_, hr);
    return false;
  }
  committed_ = true;
  return true;
}

// Standard output, a device or a pipe gets the finished file in order, and
// the temporary is removed after.
bool CHostOutput::CopyInPlace(std::string *error) {
  const HANDLE file = CreateFileW(work_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = Failure(("cannot read back " + Narrow(work_)).c_str(), LastFailure());
    return false;
  }
  const HANDLE out = IsStandardOutput(path_)
                         ? GetStdHandle(STD_OUTPUT_HANDLE)
                         : CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    *error = WriteFailure(name_, LastFailure());
    CloseHandle(file);
    return false;
  }
  std::vector<char> chunk(1 << 16);
  HRESULT readResult = S_OK, writeResult = S_OK;
  for (DWORD got = 0; SUCCEEDED(writeResult); ) {
    if (!ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) readResult = LastFailure();
    if (FAILED(readResult) || got == 0) break;
    DWORD put = 0;
    for (DWORD done = 0; done < got && SUCCEEDED(writeResult); done += put) {
      if (!WriteFile(out, chunk.data() + done, got - done, &put, nullptr) || put == 0) writeResult = LastFailure();
    }
  }
  CloseHandle(file);
  if (!IsStandardOutput(path_)) CloseHandle(out);
  if (FAILED(readResult)) *error = Failure(("cannot read back " + Narrow(work_)).c_str(), readResult);
  if (FAILED(writeResult)) *error = WriteFailure(name_, writeResult);
  return SUCCEEDED(readResult) && SUCCEEDED(writeResult);
}
