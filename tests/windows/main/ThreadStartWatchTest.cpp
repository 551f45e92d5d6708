// The wait for starting threads: one that never starts holds the exit only
// for the patience and is said; once it has run, nothing is waited for.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/windows/main/ThreadStartWatch.h"

namespace {

DWORD WINAPI ReturnAtOnce(LPVOID) { return 0; }

std::string StderrOfWait(unsigned long patience) {
  testing::internal::CaptureStderr();
  WaitForStartingThreads(patience);
  return testing::internal::GetCapturedStderr();
}

TEST(ThreadStartWatch, WaitsForAThreadUntilItStartsAndGivesUpOnOneThatNeverDoes) {
  HANDLE thread = CreateThread(nullptr, 0, ReturnAtOnce, nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(StderrOfWait(50).find("never started"), std::string::npos);
  ASSERT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(StderrOfWait(60000), "");
  EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
  CloseHandle(thread);
}

}  // namespace
