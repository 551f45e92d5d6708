// The output file on POSIX systems: links followed, devices and pipes
// written in place, mkstemp for the work file, fsync, then rename to
// replace.
#include "tools/common/OutputFile.h"
#include "tools/common/OutputFileSystem.h"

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

// The directory's entry for a renamed file reaches the disk only with the
// directory. A file system that cannot sync a directory says EINVAL: no
// failure of the rename.
bool SyncDirectoryOf(const std::string &path) {
  const int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}

}  // namespace

std::FILE *CreateUniqueFile(std::string *nameTemplate) {
  const int fd = mkostemp(&(*nameTemplate)[0], O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE *file = fdopen(fd, "w+b");
  if (!file) {
    const int error = errno;
    close(fd);
    unlink(nameTemplate->c_str());
    errno = error;
  }
  return file;
}

std::FILE *CreateScratchFile() {
  std::string name = TemporaryFileTemplate();
  std::FILE *file = CreateUniqueFile(&name);
  // Nameless from here on: nothing can replace it, and nothing is left
  // behind, whatever ends the run.
  if (file) unlink(name.c_str());
  return file;
}

std::string TemporaryFileTemplate() { return TemporaryDirectory() + "/animux.XXXXXX"; }

std::FILE *OpenInPlace(const std::string &path) {
  // O_NONBLOCK is not asked for: a pipe waits for its reader.
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE *file = fdopen(fd, "wb");
  if (!file) close(fd);
  return file;
}

unsigned NewFileMode() {
  // Read while no other thread of the tool runs: umask can only be read by
  // setting it.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool SettleFile(std::FILE *file, unsigned mode) {
  // mkstemp's files are private to their owner until they are complete.
  const int fd = fileno(file);
  return fchmod(fd, mode_t(mode)) == 0 && fsync(fd) == 0;
}

bool NamesFile(const std::string &name, std::FILE *file) {
  struct stat named, open;
  return lstat(name.c_str(), &named) == 0 && fstat(fileno(file), &open) == 0 && S_ISREG(named.st_mode) &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool ReplaceWithWork(const std::string &work, const std::string &target) {
  return std::rename(work.c_str(), target.c_str()) == 0 && SyncDirectoryOf(target);
}

bool OutputFile::Resolve() {
  if (path_ == "-") {
    inPlace_ = true;
    return true;
  }
  // stat follows links the way the kernel does, /proc's links to open
  // files (/dev/stdout) included, which no name on disk stands for.
  struct stat status;
  finalMode_ = NewFileMode();
  if (stat(path_.c_str(), &status) != 0) {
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
  finalMode_ = status.st_mode & 07777;
  // A rename would replace a read-only file that cannot be written, even
  // for root: refuse it as writing it would be refused.
  if ((status.st_mode & 0222) == 0 || access(target_.c_str(), W_OK) != 0) {
    errno = EACCES;
    return Fail("cannot replace " + name_ + ", a read-only file");
  }
  return true;
}
