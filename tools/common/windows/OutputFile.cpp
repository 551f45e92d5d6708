// The output file on Windows: "-" is standard output (in binary mode); any
// other name is written as a temporary file beside it, committed to the
// disk and then moved over the output. Windows names have no links to
// follow and no pipes to keep; an open file cannot be renamed or deleted
// (the runtime does not share deletion), so its name stays ours.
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
int CreateUniqueDescriptor(std::string *name, int flags) {
  // The runtime says a name past the system's limit is not found.
  if (name->size() >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = *name;
    if (_mktemp_s(&candidate[0], candidate.size() + 1) != 0) return -1;
    const int fd = _open(candidate.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT | flags,
                         _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      *name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

std::FILE *StreamOn(int fd, const std::string &name) {
  std::FILE *file = _fdopen(fd, "w+b");
  if (!file) {
    const int error = errno;
    _close(fd);
    _unlink(name.c_str());
    errno = error;
  }
  return file;
}

std::string TemporaryDirectory() {
  char directory[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof directory, directory);
  return length > 0 && length < sizeof directory ? std::string(directory, length) : std::string(".\\");
}

}  // namespace

std::FILE *CreateUniqueFile(std::string *nameTemplate) {
  const int fd = CreateUniqueDescriptor(nameTemplate, 0);
  return fd < 0 ? nullptr : StreamOn(fd, *nameTemplate);
}

std::FILE *CreateScratchFile() {
  // Deleted by the system when it is closed, however the run ends.
  std::string name = TemporaryFileTemplate();
  const int fd = CreateUniqueDescriptor(&name, _O_TEMPORARY | _O_SHORT_LIVED);
  return fd < 0 ? nullptr : StreamOn(fd, name);
}

std::string TemporaryFileTemplate() { return TemporaryDirectory() + "animux.XXXXXX"; }

// Only standard output is written in place on Windows (Resolve finds no
// devices or pipes by name).
std::FILE *OpenInPlace(const std::string &path) { return std::fopen(path.c_str(), "r+b"); }

unsigned NewFileMode() { return 0; }

// Windows files keep no mode beyond read-only, which a new file is not.
bool SettleFile(std::FILE *file, unsigned) { return _commit(_fileno(file)) == 0; }

bool NamesFile(const std::string &, std::FILE *) { return true; }

bool ReplaceWithWork(const std::string &work, const std::string &target) {
  if (MoveFileExA(work.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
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
