#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace {

std::vector<uint8_t> Bytes(const ByteBuffer &b) {
  return std::vector<uint8_t>(b.Data(), b.Data() + b.Size());
}

TEST(ByteBuffer, StartsEmptyAndAppendOfNothingKeepsItEmpty) {
  ByteBuffer b;
  EXPECT_EQ(b.Size(), 0u);
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.Append("x", 0), 0u);
  EXPECT_EQ(b.Size(), 0u);
  EXPECT_EQ(b.Data(), nullptr);
}

TEST(ByteBuffer, GrowsByAnEighthOnceItPassesEightBytes) {
  ByteBuffer b;
  const uint32_t expected[] = {1, 2, 3, 4, 5, 6, 7, 9, 9, 11};
  for (uint8_t i = 0; i < 10; ++i) {
    ASSERT_EQ(b.Append(&i, 1), 1u);
    EXPECT_EQ(b.Capacity(), expected[i]) << "at size " << b.Size();
  }
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  ASSERT_TRUE(b.Resize(1000));
  EXPECT_EQ(b.Capacity(), 1125u);
}

TEST(ByteBuffer, SetSizeKeepsStorageAndClearFreesIt) {
  ByteBuffer b;
  b.Append("abcdef", 6);
  EXPECT_EQ(b.SetSize(0), 0u);
  EXPECT_EQ(b.Capacity(), 6u);
  EXPECT_NE(b.Data(), nullptr);
  EXPECT_EQ(b.SetSize(4), 0u) << "SetSize never grows";
  b.Clear();
  EXPECT_EQ(b.Capacity(), 0u);
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.Append("xy", 2), 2u);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{'x', 'y'}));
}

TEST(ByteBuffer, InsertMovesTheTailUp) {
  struct Case {
    uint32_t offset;
    std::vector<uint8_t> expected;
  } cases[] = {
      {0, {8, 9, 1, 2, 3}},
      {1, {1, 8, 9, 2, 3}},
      {3, {1, 2, 3, 8, 9}},
  };
  const uint8_t start[] = {1, 2, 3}, inserted[] = {8, 9};
  for (const Case &c : cases) {
    ByteBuffer b;
    b.Append(start, 3);
    ASSERT_TRUE(b.Insert(inserted, 2, c.offset));
    EXPECT_EQ(Bytes(b), c.expected) << "offset " << c.offset;
  }
  ByteBuffer b;
  b.Append(start, 3);
  EXPECT_FALSE(b.Insert(inserted, 2, 4)) << "an offset past the end is refused";
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3}));
}

// Sizes that would overflow 32 bits are refused and leave the buffer as it was.
TEST(ByteBuffer, OverflowingGrowthIsRefusedAndLeavesTheBufferIntact) {
  ByteBuffer b;
  b.Append("abc", 3);
  const uint8_t *before = b.Data();
  EXPECT_EQ(b.Append("d", UINT32_MAX - 1), 0u);
  EXPECT_FALSE(b.Insert("d", UINT32_MAX - 1, 0));
  EXPECT_EQ(b.Data(), before);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

// From 2^32 / 9 bytes on, n * 9 no longer fits 32 bits: the slack must not
// wrap around to a capacity smaller than the size. (Where the heap cannot
// supply the block, the refusal is what counts.)
TEST(ByteBuffer, SlackOfLargeSizesDoesNotWrap) {
  for (uint32_t n : {0x1C71C71Du, 0x20000000u, 0xF0000000u}) {
    ByteBuffer b;
    if (b.Resize(n)) {
      EXPECT_GE(b.Capacity(), n);
      EXPECT_EQ(b.Size(), n);
    } else {
      EXPECT_EQ(b.Size(), 0u);
      EXPECT_EQ(b.Data(), nullptr);
    }
  }
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// With the address space capped, a growth the heap cannot supply must be
// reported and keep the old bytes. Runs in a child so the cap stays there.
TEST(ByteBufferDeathTest, FailedAllocationIsReportedAndKeepsTheBytes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto child = [] {
    ByteBuffer b;
    b.Append("abc", 3);
    rlimit cap{};
    getrlimit(RLIMIT_AS, &cap);
    cap.rlim_cur = 1024ull * 1024 * 1024;
    setrlimit(RLIMIT_AS, &cap);
    bool grown = b.Resize(1536u * 1024 * 1024);
    bool intact = b.Size() == 3 && b.Capacity() == 3 && b.Data()[2] == 'c';
    uint32_t appended = b.Append("d", 1536u * 1024 * 1024);
    std::exit(!grown && intact && appended == 0 && b.Size() == 3 ? 0 : 1);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}
#endif

TEST(ByteBuffer, ReserveAllocatesExactlyWithoutChangingTheSize) {
  ByteBuffer b;
  b.Append("ab", 2);
  ASSERT_TRUE(b.Reserve(100));
  EXPECT_EQ(b.Capacity(), 100u);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{'a', 'b'}));
  const uint8_t *reserved = b.Data();
  for (int i = 0; i < 98; ++i)
    b.Append("z", 1);
  EXPECT_EQ(b.Data(), reserved) << "appends within the reservation do not move the storage";
}

} // namespace
