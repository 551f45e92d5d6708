#include "tools/common/OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More links than this in a chain is a loop, as the kernel counts it.
const int kMostLinks = 40;

std::string DirectoryOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of links ends at; it need not exist.
bool FollowLinks(std::string path, std::string *target) {
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      *target = path;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
    if (length < 0) return false;
    link[length] = '\0';
    path = link[0] == '/' ? std::string(link) : DirectoryOf(path) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

std::string TemporaryDirectory() {
  const char *directory = std::getenv("TMPDIR");
  return directory && *directory ? directory : "/tmp";
}

}  // namespace

OutputFile::OutputFile(const char *tool, const std::string &path)
    : tool_(tool), path_(path), name_(path == "-" ? "standard output" : path) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Resolve() {
  if (path_ == "-") {
    inPlace_ = true;
    return true;
  }
  // stat follows links the way the kernel does, /proc's links to open
  // files (/dev/stdout) included, which no name on disk stands for.
  struct stat status;
  existed_ = stat(path_.c_str(), &status) == 0;
  if (!existed_) {
    // A new file, or a link to one that does not exist yet.
    return FollowLinks(path_, &target_) || Fail("cannot write " + name_);
  }
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return Fail("cannot write " + name_);
  }
  inPlace_ = !S_ISREG(status.st_mode);
  if (inPlace_) {
    target_ = path_;
    return true;
  }
  char resolved[PATH_MAX];
  if (!realpath(path_.c_str(), resolved)) return Fail("cannot write " + name_);
  target_ = resolved;
  existingMode_ = status.st_mode & 07777;
  // A rename would replace a read-only file that cannot be written, even
  // for root: refuse it as writing it would be refused.
  if ((status.st_mode & 0222) == 0 || access(target_.c_str(), W_OK) != 0) {
    errno = EACCES;
    return Fail("cannot replace " + name_ + ", a read-only file");
  }
  return true;
}

bool OutputFile::Open() {
  if (!Resolve()) return false;
  if (inPlace_) {
    if (path_ == "-") {
      file_ = stdout;
      return true;
    }
    // O_NONBLOCK is not asked for: a pipe waits for its reader.
    const int fd = open(target_.c_str(), O_WRONLY | O_NOCTTY);
    if (fd >= 0) file_ = fdopen(fd, "wb");
    if (!file_) {
      if (fd >= 0) close(fd);
      return Fail("cannot write " + name_);
    }
    return true;
  }
  work_ = target_ + ".XXXXXX";
  const int fd = mkstemp(&work_[0]);
  if (fd >= 0) file_ = fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    if (fd >= 0) close(fd);
    if (fd >= 0) unlink(work_.c_str());
    work_.clear();
    errno = error;
    return Fail("cannot write " + name_);
  }
  return true;
}

bool OutputFile::OpenNamed() {
  if (!Resolve()) return false;
  // A device or a pipe cannot be sought in: the file is made apart and
  // copied to it at the end.
  work_ = (inPlace_ ? TemporaryDirectory() + "/animux" : target_) + ".XXXXXX";
  const int fd = mkstemp(&work_[0]);
  if (fd < 0) {
    work_.clear();
    return Fail("cannot write " + name_);
  }
  close(fd);
  return true;
}

bool OutputFile::Write(const uint8_t *data, size_t size) {
  errno = 0;
  return size == 0 || std::fwrite(data, 1, size, file_) == size || Fail("cannot write " + name_);
}

bool OutputFile::CopyWorkToTarget() {
  std::FILE *from = std::fopen(work_.c_str(), "rb");
  if (!from) return Fail("cannot read back " + work_);
  const bool toStandardOutput = path_ == "-";
  std::FILE *to = toStandardOutput ? stdout : std::fopen(target_.c_str(), "wb");
  if (!to) {
    std::fclose(from);
    return Fail("cannot write " + name_);
  }
  bool ok = true;
  char chunk[65536];
  size_t got;
  while (ok && (got = std::fread(chunk, 1, sizeof chunk, from)) > 0) ok = std::fwrite(chunk, 1, got, to) == got;
  ok = ok && !std::ferror(from);
  ok = (toStandardOutput ? std::fflush(to) : std::fclose(to)) == 0 && ok;
  std::fclose(from);
  return ok || Fail("cannot write " + name_);
}

bool OutputFile::Commit() {
  std::FILE *file = file_;
  file_ = nullptr;
  if (file == stdout) return std::fflush(stdout) == 0 || Fail("cannot write " + name_);
  if (file && inPlace_) return std::fclose(file) == 0 || Fail("cannot write " + name_);
  errno = 0;
  bool ok = !file || std::fclose(file) == 0;
  if (!ok) {
    Fail("cannot write " + name_);
  } else if (inPlace_) {
    ok = CopyWorkToTarget();
  } else {
    // mkstemp's files are private to their owner: give the output the mode
    // of the file it replaces, or of a new file.
    mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = existed_ ? existingMode_ : (0666 & ~mask);
    ok = (chmod(work_.c_str(), mode) == 0 && std::rename(work_.c_str(), target_.c_str()) == 0) ||
         Fail("cannot write " + name_);
    if (ok) work_.clear();
  }
  Discard();
  return ok;
}

void OutputFile::Discard() {
  if (file_ && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
  if (!work_.empty()) unlink(work_.c_str());
  work_.clear();
}

bool OutputFile::Fail(const std::string &what) {
  std::fprintf(stderr, "%s: %s: %s\n", tool_.c_str(), what.c_str(), std::strerror(errno));
  return false;
}
