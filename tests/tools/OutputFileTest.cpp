// The output file's seekable path (a writer given its stream): the work file
// beside the output replaces it at the commit, or goes at a discard.
#include "tools/common/OutputFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#ifdef _WIN32
#include <direct.h>
#include <process.h>
#include <windows.h>
#define getpid _getpid
#define mkdir(path, mode) _mkdir(path)
#define rmdir _rmdir
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A folder of the test's own, not made yet.
std::string TestFolder() {
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "animux-" + std::to_string(getpid()) + "-" + test->name();
}

void WriteFile(const std::string &path, const std::string &text) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text.c_str(), file);
  ASSERT_EQ(std::fclose(file), 0);
}

// The file's bytes, or "(none)".
std::string ReadFile(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return "(none)";
  std::string text;
  char chunk[256];
  while (size_t got = std::fread(chunk, 1, sizeof chunk, file)) text.append(chunk, got);
  std::fclose(file);
  return text;
}

// What the folder holds besides the output.
std::vector<std::string> Leftovers(const std::string &folder) {
  std::vector<std::string> found;
#ifdef _WIN32
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    const std::string name = entry.cFileName;
#else
  DIR *search = opendir(folder.c_str());
  if (!search) return found;
  while (const dirent *entry = readdir(search)) {
    const std::string name = entry->d_name;
#endif
    if (name != "." && name != ".." && name != "out") found.push_back(name);
#ifdef _WIN32
  } while (FindNextFileA(search, &entry));
  FindClose(search);
#else
  }
  closedir(search);
#endif
  return found;
}

// A writer that seeks and reads back writes the stream it is given; the
// old file stays until the commit, and nothing is left beside it either way.
TEST(OutputFileSeekable, CommitReplacesTheOutputAndDiscardKeepsIt) {
  const std::string folder = TestFolder();
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
  const std::string path = folder + "/out";
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "discarded");
    WriteFile(path, "the earlier file");
    {
      OutputFile output("test", path);
      ASSERT_TRUE(output.OpenSeekable());
      ASSERT_GE(std::fputs("the new file", output.Seekable()), 0);
      EXPECT_EQ(ReadFile(path), "the earlier file") << "replaced before the commit";
      if (commit) {
        ASSERT_TRUE(output.Commit());
      }
    }
    EXPECT_EQ(ReadFile(path), commit ? "the new file" : "the earlier file");
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>());
  }
  std::remove(path.c_str());
  rmdir(folder.c_str());
}

}  // namespace
