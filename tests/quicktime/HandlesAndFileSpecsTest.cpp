/*
 * Checks that handles hold zeroed memory that stays put when locked, and that file specs and
 * aliases are built from length-prefixed paths. Paths go through Pascal, which adds the length
 * byte, and Bytes, which only recasts the string's storage, so the string must live through the
 * call. Null arguments are tried on both handles and file specs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/quicktime/QuickTime.h"
#include "tests/quicktime/TempDirectory.h"

namespace {

TEST(Handles, AreZeroFilledAndKeepTheirSizeAndPlace) {
  for (int32_t size : {0, 1, 36, 86, 1 << 20}) {
    Handle h = NewHandleClear(size);
    ASSERT_NE(h, nullptr) << size;
    ASSERT_NE(*h, nullptr) << size;
    EXPECT_EQ(GetHandleSize(h), size);
    for (int32_t i = 0; i < size; ++i) ASSERT_EQ((*h)[i], 0) << size << " at " << i;
    Ptr block = *h;
    HLock(h);
    std::memset(*h, 0x5A, size_t(size));
    HUnlock(h);
    HUnlock(h);  // one unlock too many is harmless
    EXPECT_EQ(*h, block);
    DisposeHandle(h);
  }
  EXPECT_EQ(NewHandleClear(-1), nullptr);
  EXPECT_EQ(GetHandleSize(nullptr), 0);
  DisposeHandle(nullptr);
  HLock(nullptr);
  HUnlock(nullptr);
}

// One byte holds the length, so 255 characters is the longest path it can describe.
std::string Pascal(const std::string &text) { return std::string(1, char(text.size())) + text; }

const unsigned char *Bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

TEST(FileSpecs, TakeTheLengthPrefixedPathAsTheName) {
  TempDirectory dir;
  std::string existing = dir.Path("here.flc");
  std::fclose(std::fopen(existing.c_str(), "wb"));
  // Pads the path to that limit: if the directory part takes 30 characters, 225 are added.
  std::string longName = dir.Path(std::string(255 - dir.Path("").size(), 'n'));
  ASSERT_EQ(longName.size(), 255u);

  struct Case {
    std::string path;
    OSErr result;
  } cases[] = {{existing, noErr}, {dir.Path("missing.flc"), fnfErr}, {longName, fnfErr}};
  for (const Case &c : cases) {
    std::string name = Pascal(c.path) + "trailing bytes are not part of the name";
    FSSpec spec;
    // Filled with junk so that the zero fields checked below must have been written by the call,
    // even when it returns fnfErr.
    std::memset(&spec, 0xA5, sizeof spec);
    EXPECT_EQ(FSMakeFSSpec(0, 0, Bytes(name), &spec), c.result) << c.path;
    EXPECT_EQ(spec.vRefNum, 0);
    EXPECT_EQ(spec.parID, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(spec.name + 1), spec.name[0]), c.path);
  }

  FSSpec spec;
  std::string name = Pascal(existing);
  EXPECT_EQ(FSMakeFSSpec(0, 0, Bytes(Pascal("")), &spec), paramErr);
  EXPECT_EQ(FSMakeFSSpec(1, 0, Bytes(name), &spec), paramErr) << "no volumes";
  EXPECT_EQ(FSMakeFSSpec(0, 2, Bytes(name), &spec), paramErr) << "no directory ids";
  EXPECT_EQ(FSMakeFSSpec(0, 0, nullptr, &spec), paramErr);
  EXPECT_EQ(FSMakeFSSpec(0, 0, Bytes(name), nullptr), paramErr);
}

TEST(FileSpecs, AliasIsAnOwnedHandle) {
  FSSpec spec;
  FSMakeFSSpec(0, 0, Bytes(Pascal("out.flc")), &spec);
  AliasHandle alias = nullptr;
  ASSERT_EQ(QTNewAlias(&spec, &alias, true), noErr);
  ASSERT_NE(alias, nullptr);
  EXPECT_GT(GetHandleSize(alias), 0);
  DisposeHandle(alias);

  // A non-null junk value, so that the null seen after the failure proves the call cleared it.
  alias = reinterpret_cast<AliasHandle>(&spec);
  EXPECT_EQ(QTNewAlias(nullptr, &alias, true), paramErr);
  EXPECT_EQ(alias, nullptr);
  EXPECT_EQ(QTNewAlias(&spec, nullptr, true), paramErr);
}

}  // namespace
