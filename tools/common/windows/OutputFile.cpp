// The output file on Windows: "-" is standard output (in binary mode); any
// other name is written as a temporary file beside it that replaces it at
// Commit. Windows names have no links to follow and no pipes to keep.
#include "tools/common/OutputFile.h"
#include "tools/common/OutputFileSystem.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// A new file of a unique name made from the template's XXXXXX, or -1.
int CreateUniqueDescriptor(std::string *name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = *name;
    if (_mktemp_s(&candidate[0], candidate.size() + 1) != 0) return -1;
    const int fd = _open(candidate.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      *name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

std::string TemporaryDirectory() {
  char directory[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof directory, directory);
  return length > 0 && length < sizeof directory ? std::string(directory, length) : std::string(".\\");
}

}  // namespace

std::FILE *CreateUniqueFile(std::string *nameTemplate) {
  const int fd = CreateUniqueDescriptor(nameTemplate);
  if (fd < 0) return nullptr;
  std::FILE *file = _fdopen(fd, "wb");
  if (!file) {
    const int error = errno;
    _close(fd);
    _unlink(nameTemplate->c_str());
    errno = error;
  }
  return file;
}

std::string TemporaryFileTemplate() { return TemporaryDirectory() + "animux.XXXXXX"; }

// Only standard output is written in place on Windows (Resolve finds no
// devices or pipes by name).
std::FILE *OpenInPlace(const std::string &path) { return std::fopen(path.c_str(), "r+b"); }

bool ReplaceWithWork(const std::string &work, const std::string &target, bool, unsigned) {
  if (MoveFileExA(work.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  errno = EACCES;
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
  existed_ = attributes != INVALID_FILE_ATTRIBUTES;
  if (!existed_) return true;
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
