// The output file on Windows: "-" is standard output (in binary mode); any
// other name is written as a temporary file beside it that replaces it at
// Commit. Windows names have no links to follow and no pipes to keep.
#include "tools/common/OutputFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// A new file of a unique name made from the template's XXXXXX, or -1.
int CreateUnique(std::string *name) {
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

OutputFile::OutputFile(const char *tool, const std::string &path)
    : tool_(tool), path_(path), name_(path == "-" ? "standard output" : path) {}

OutputFile::~OutputFile() { Discard(); }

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

bool OutputFile::Open() {
  if (!Resolve()) return false;
  if (inPlace_) {
    file_ = stdout;
    return true;
  }
  work_ = target_ + ".XXXXXX";
  const int fd = CreateUnique(&work_);
  if (fd >= 0) file_ = _fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    if (fd >= 0) {
      _close(fd);
      _unlink(work_.c_str());
    }
    work_.clear();
    errno = error;
    return Fail("cannot write " + name_);
  }
  return true;
}

bool OutputFile::OpenNamed() {
  if (!Resolve()) return false;
  work_ = (inPlace_ ? TemporaryDirectory() + "animux" : target_) + ".XXXXXX";
  const int fd = CreateUnique(&work_);
  if (fd < 0) {
    work_.clear();
    return Fail("cannot write " + name_);
  }
  _close(fd);
  return true;
}

bool OutputFile::Write(const uint8_t *data, size_t size) {
  errno = 0;
  return size == 0 || std::fwrite(data, 1, size, file_) == size || Fail("cannot write " + name_);
}

bool OutputFile::CopyWorkToTarget() {
  std::FILE *from = std::fopen(work_.c_str(), "rb");
  if (!from) return Fail("cannot read back " + work_);
  bool ok = true;
  char chunk[65536];
  size_t got;
  while (ok && (got = std::fread(chunk, 1, sizeof chunk, from)) > 0) ok = std::fwrite(chunk, 1, got, stdout) == got;
  ok = !std::ferror(from) && std::fflush(stdout) == 0 && ok;
  std::fclose(from);
  return ok || Fail("cannot write " + name_);
}

bool OutputFile::Commit() {
  std::FILE *file = file_;
  file_ = nullptr;
  if (file == stdout) return std::fflush(stdout) == 0 || Fail("cannot write " + name_);
  errno = 0;
  bool ok = !file || std::fclose(file) == 0;
  if (!ok) {
    Fail("cannot write " + name_);
  } else if (inPlace_) {
    ok = CopyWorkToTarget();
  } else {
    ok = MoveFileExA(work_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (ok) {
      work_.clear();
    } else {
      errno = EACCES;
      Fail("cannot write " + name_);
    }
  }
  Discard();
  return ok;
}

void OutputFile::Discard() {
  if (file_ && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
  if (!work_.empty()) _unlink(work_.c_str());
  work_.clear();
}

bool OutputFile::Fail(const std::string &what) {
  std::fprintf(stderr, "%s: %s: %s\n", tool_.c_str(), what.c_str(), std::strerror(errno));
  return false;
}
