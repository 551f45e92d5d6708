#include "support/ScratchText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#include "support/WorkerThread.h"
#include "tests/support/ThreadTestHelpers.h"

namespace {

bool AllZero(const void *block, uint32_t size) {
  const uint8_t *bytes = static_cast<const uint8_t *>(block);
  for (uint32_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

uint32_t Offset(const void *block) {
  return static_cast<uint32_t>(static_cast<const uint8_t *>(block) - ScratchRingStart());
}

class ScratchRing : public ::testing::Test {
 protected:
  void SetUp() override { ScratchRingRestart(); }
};

TEST_F(ScratchRing, HandsOutZeroFilledAdjacentBlocksFromTheStart) {
  void *first = ScratchAlloc(64);
  void *second = ScratchAlloc(3);
  void *third = ScratchAlloc(16);
  EXPECT_EQ(Offset(first), 0u);
  EXPECT_EQ(Offset(second), 64u);
  // Odd sizes are rounded up so that the next block stays aligned.
  EXPECT_EQ(Offset(third), 64u + kScratchAlignment);
  EXPECT_TRUE(AllZero(first, 64));
  EXPECT_TRUE(AllZero(third, 16));
}

TEST_F(ScratchRing, StartsAgainWhenARequestWouldReachTheEnd) {
  struct Case {
    const char *what;
    uint32_t tail;  // bytes of the request beyond what is left
  } cases[] = {{"ends exactly at the end", 0}, {"passes the end", 8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchRingRestart();
    uint8_t *early = static_cast<uint8_t *>(ScratchAlloc(1024));
    std::memset(early, 0xAB, 1024);  // still in use, but the ring does not know
    ASSERT_NE(ScratchAlloc(kScratchRingSize - 1024 - 4096), nullptr);
    void *late = ScratchAlloc(4096 + c.tail);
    EXPECT_EQ(late, early);
    EXPECT_TRUE(AllZero(late, 4096 + c.tail));
    EXPECT_EQ(Offset(ScratchAlloc(8)), 4096 + c.tail);
  }
}

TEST_F(ScratchRing, RefusesARequestTheRingCannotHold) {
  EXPECT_EQ(ScratchAlloc(kScratchRingSize), nullptr);
  EXPECT_EQ(ScratchAlloc(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(Offset(ScratchAlloc(8)), 0u);
}

// Takes blocks and stamps each with its own mark.
class CStamper : public CWorkerThread {
 public:
  static constexpr int kBlocks = 400;
  static constexpr uint32_t kSize = 24;
  bool ExecuteSelf(void *mark) override {
    for (int i = 0; i < kBlocks; ++i) {
      blocks[i] = static_cast<uint8_t *>(ScratchAlloc(kSize));
      std::memset(blocks[i], static_cast<int>(reinterpret_cast<intptr_t>(mark)), kSize);
    }
    return true;
  }
  uint8_t *blocks[kBlocks] = {};
};

TEST_F(ScratchRing, ThreadsAskingAtOnceGetBlocksOfTheirOwn) {
  // Within one pass of the ring, so no block may be handed out twice.
  static_assert(4 * CStamper::kBlocks * CStamper::kSize < kScratchRingSize, "fits one pass");
  CStamper stampers[4];
  for (intptr_t i = 0; i < 4; ++i) ASSERT_NE(stampers[i].Start(reinterpret_cast<void *>(i + 1)), CWorkerThread::kStartFailed);
  ASSERT_TRUE(EventuallyTrue([&] {
    for (CStamper &s : stampers)
      if (s.IsRunning()) return false;
    return true;
  }));
  for (int i = 0; i < 4; ++i)
    for (uint8_t *block : stampers[i].blocks)
      for (uint32_t b = 0; b < CStamper::kSize; ++b) ASSERT_EQ(block[b], i + 1) << "a block was shared";
}

std::vector<unsigned> Units(const WCHAR *text) {
  std::vector<unsigned> units;
  while (*text) units.push_back(*text++);
  return units;
}

TEST_F(ScratchRing, NarrowToWideCopiesIntoTheRing) {
  const WCHAR *wide = NarrowToWide("Video In");
  EXPECT_EQ(Offset(wide), 0u);
  EXPECT_EQ(Units(wide), (std::vector<unsigned>{'V', 'i', 'd', 'e', 'o', ' ', 'I', 'n'}));
  EXPECT_TRUE(Units(NarrowToWide("")).empty());
  EXPECT_TRUE(Units(NarrowToWide(nullptr)).empty());
#ifndef _WIN32
  // Natively the ANSI code page is UTF-8.
  EXPECT_EQ(Units(NarrowToWide("F\xC3\xA9")), (std::vector<unsigned>{'F', 0xE9}));
#endif
}

TEST_F(ScratchRing, NarrowToWideGivesAnEmptyTextForOneTooLongForTheRing) {
  const std::string huge(kScratchRingSize, 'x');
  EXPECT_TRUE(Units(NarrowToWide(huge.c_str())).empty());
  const std::string largest(kScratchRingSize / 2 - kScratchAlignment - 1, 'y');
  EXPECT_EQ(Units(NarrowToWide(largest.c_str())).size(), largest.size());
}

TEST(DeleteFileByName, RemovesAFileAndReportsAMissingOne) {
  // Named after the process: other builds may run this test at the same time.
  const std::string path = ::testing::TempDir() + "animux-delete-me-" + std::to_string(getpid()) + ".bin";
  std::FILE *file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_NE(DeleteFileByName(path.c_str()), FALSE);
  EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
  EXPECT_EQ(DeleteFileByName(path.c_str()), FALSE);
  EXPECT_EQ(DeleteFileByName(nullptr), FALSE);
}

#ifndef _WIN32
TEST(DeleteFileByName, LeavesWhatIsNotAFileAlone) {
  // As on Windows, only files go: a pipe (or a device) named as an output
  // survives its deletion before an export.
  const std::string pipe = ::testing::TempDir() + "animux-pipe-" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(DeleteFileByName(pipe.c_str()), FALSE);
  struct stat status;
  EXPECT_EQ(lstat(pipe.c_str(), &status), 0);
  unlink(pipe.c_str());
}
#endif

}  // namespace
