// The output file on Windows: "-" is standard output (in binary mode); any
// other name is written as a temporary file beside it (WorkFile.h), made
// once, shared with readers alone while it is open, committed to the disk
// and then moved over the output. Windows names have no links to follow
// and no pipes to keep. Names are the code page's, made UTF-16 here.
#include "tools/common/OutputFile.h"
#include "tools/common/OutputFileSystem.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "tools/common/windows/WorkFile.h"

namespace {

std::wstring Wide(const std::string &name) {
  const int length = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
  if (length <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

// The folder part of a name, with its separator ("" for the current one).
std::string FolderOf(const std::string &name) {
  const size_t separator = name.find_last_of("\\/:");
  return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

// The C library's errno for the system's last error, as far as the tools'
// messages need it.
void SetErrnoFromLastError() {
  switch (GetLastError()) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
      errno = ENOENT;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    default:
      errno = EACCES;
  }
}

// A new work file in the folder as a stream that owns its handle; its name
// (the folder as given, its own part plain ASCII) in *name.
std::FILE *CreateWorkStream(const std::string &folder, const std::wstring &wideFolder, DWORD flags,
                            std::string *name) {
  std::wstring wideName;
  const HANDLE file = CreateWorkFile(wideFolder, flags, &wideName);
  if (file == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return nullptr;
  }
  // Closing a stream that failed removes the file: it is not kept yet.
  std::FILE *stream = StreamOnHandle(file, "w+b");
  if (!stream) return nullptr;
  *name = folder + std::string(wideName.begin() + static_cast<std::ptrdiff_t>(wideFolder.size()), wideName.end());
  return stream;
}

}  // namespace

// The template's XXXXXX stands for the work file's own name.
std::FILE *CreateUniqueFile(std::string *nameTemplate) {
  const std::string folder = FolderOf(*nameTemplate);
  return CreateWorkStream(folder, Wide(folder), 0, nameTemplate);
}

std::FILE *CreateScratchFile() {
  // Deleted by the system when it is closed, however the run ends.
  std::string name;
  return CreateWorkStream(std::string(), TemporaryFolder(), FILE_ATTRIBUTE_TEMPORARY, &name);
}

// Only standard output is written in place on Windows (Resolve finds no
// devices or pipes by name).
std::FILE *OpenInPlace(const std::string &path) { return std::fopen(path.c_str(), "r+b"); }

unsigned NewFileMode() { return 0; }

// Windows files keep no mode beyond read-only, which a new file is not; a
// work file is to outlive its handle from here on.
bool SettleFile(std::FILE *file, unsigned) {
  return _commit(_fileno(file)) == 0 && KeepWorkFile(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

bool NamesFile(const std::string &name, std::FILE *file) {
  return NamesFile(Wide(name), reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

bool ReplaceWithWork(const std::string &work, const std::string &target) {
  if (ReplaceWithWorkFile(Wide(work), Wide(target))) return true;
  SetErrnoFromLastError();
  return false;
}

bool OutputFile::Resolve() {
  if (path_ == "-") {
    inPlace_ = true;
    _setmode(_fileno(stdout), _O_BINARY);
    return true;
  }
  target_ = path_;
  const DWORD attributes = GetFileAttributesA(path_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    errno = EISDIR;
    return Fail("cannot write " + name_);
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    errno = EACCES;
    return Fail("cannot replace " + name_ + ", a read-only file");
  }
  return true;
}
