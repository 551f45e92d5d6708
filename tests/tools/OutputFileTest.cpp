// The output file's named path, which writers that can only open a file by
// name use (a filter given a file name): the work file is beside the output,
// and Commit puts what was written there in place, or Discard removes it.
#include "tools/common/OutputFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

std::string OutputPath() {
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "animux-" + std::to_string(getpid()) + "-" + test->name() + ".out";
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

TEST(OutputFileByName, CommitPutsTheNamedWorkFileInPlace) {
  const std::string path = OutputPath();
  for (const char *old : {"", "the earlier file"}) {
    SCOPED_TRACE(old);
    if (*old) WriteFile(path, old);
    OutputFile output("test", path);
    ASSERT_TRUE(output.OpenNamed());
    const std::string work = output.WorkPath();
    EXPECT_EQ(work.compare(0, path.size() + 1, path + "."), 0) << work;
    EXPECT_EQ(ReadFile(path), *old ? old : "(none)") << "replaced before the commit";
    WriteFile(work, "the new file");
    ASSERT_TRUE(output.Commit());
    EXPECT_EQ(ReadFile(path), "the new file");
    EXPECT_EQ(ReadFile(work), "(none)");
  }
  std::remove(path.c_str());
}

TEST(OutputFileByName, WhatIsNotCommittedIsRemovedAndTheOldFileKept) {
  const std::string path = OutputPath();
  WriteFile(path, "the earlier file");
  std::string work;
  {
    OutputFile output("test", path);
    ASSERT_TRUE(output.OpenNamed());
    work = output.WorkPath();
    WriteFile(work, "half a file");
  }
  EXPECT_EQ(ReadFile(work), "(none)");
  EXPECT_EQ(ReadFile(path), "the earlier file");
  std::remove(path.c_str());
}

}  // namespace
