/*
 * Checks an array of untyped pointers: adding, inserting, searching and removing, with positions
 * outside the array included.
 */
#include "support/PtrArray.h"

#include <gtest/gtest.h>

namespace {

// Only the addresses of these items matter; their values are never read.
int items[5];
void *P(int i) { return &items[i]; }

TEST(PtrArray, AddAndAtWithOutOfRangeIndexes) {
  PtrArray a;
  EXPECT_EQ(a.Add(P(0)), 0);
  EXPECT_EQ(a.Add(nullptr), 1);
  EXPECT_EQ(a.Add(P(2)), 2);
  EXPECT_EQ(a.Count(), 3);
  EXPECT_EQ(a.At(0), P(0));
  // A stored null counts as an element. At also returns null for a bad index, so only Count tells
  // the two apart.
  EXPECT_EQ(a.At(1), nullptr);
  EXPECT_EQ(a.At(2), P(2));
  EXPECT_EQ(a.At(-1), nullptr);
  EXPECT_EQ(a.At(3), nullptr);
}

TEST(PtrArray, InsertAtClampsOutOfRangePositionsToAppend) {
  PtrArray a;
  a.Add(P(0));
  a.Add(P(1));
  EXPECT_EQ(a.InsertAt(P(2), -5), 2);
  EXPECT_EQ(a.InsertAt(P(3), a.Count() + 3), 3);
  EXPECT_EQ(a.InsertAt(P(4), 1), 1);
  const void *expected[] = {P(0), P(4), P(1), P(2), P(3)};
  ASSERT_EQ(a.Count(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(a.At(i), expected[i]) << i;
}

TEST(PtrArray, IndexOfAndRemoveTakeTheLastOccurrence) {
  PtrArray a;
  a.Add(P(0));
  a.Add(P(1));
  a.Add(P(2));
  a.Add(P(1));
  a.Add(P(3));
  EXPECT_EQ(a.IndexOf(P(1)), 3);
  // Index 3 goes and P(3) moves down into its place, while the earlier P(1) stays at index 1.
  a.Remove(P(1));
  ASSERT_EQ(a.Count(), 4);
  EXPECT_EQ(a.At(1), P(1));
  EXPECT_EQ(a.At(3), P(3));
  EXPECT_EQ(a.IndexOf(P(4)), -1);
  a.Remove(P(4));
  a.RemoveAt(-1);
  a.RemoveAt(4);
  EXPECT_EQ(a.Count(), 4) << "absent pointers and bad indexes remove nothing";
  a.RemoveAt(0);
  EXPECT_EQ(a.At(0), P(1));
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
}

} // namespace
