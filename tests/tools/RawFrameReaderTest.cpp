// Frames taken from a regular file (mapped where the system can) and from
// a pipe (read into the reader's buffers): the same frames in order, the
// frame cut short named, no more frames held at once than the reader has.
#include "tools/common/RawFrameReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// 3x5 BGRA: a frame that is no multiple of a page, so that every frame but
// the first starts inside one.
constexpr size_t kFrameBytes = 3 * 5 * 4;

std::string TempPath(const char *name) {
  return ::testing::TempDir() + "animux-" + std::to_string(getpid()) + "-" + name;
}

// Two and a half frames, each byte telling its place.
std::vector<uint8_t> Input() {
  std::vector<uint8_t> bytes(kFrameBytes * 5 / 2);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 1);
  return bytes;
}

void Write(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

// Takes every frame, two held at a time as gifenc holds them.
void ExpectFramesOf(const std::string &path, const std::vector<uint8_t> &input) {
  CRawFrameReader reader(kFrameBytes);
  ASSERT_TRUE(reader.Open(path)) << reader.Error();
  const uint8_t *before = nullptr;
  int frames = 0;
  for (const uint8_t *frame; (frame = reader.Take()); ++frames) {
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + kFrameBytes),
              std::vector<uint8_t>(input.begin() + frames * kFrameBytes, input.begin() + (frames + 1) * kFrameBytes))
        << "frame " << frames;
    reader.Release(before);
    before = frame;
  }
  reader.Release(before);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(reader.Error(), "");
  EXPECT_EQ(reader.CutShort(), "the input ends inside frame 3 (30 of 60 bytes), which is left out");
}

TEST(RawFrameReader, TakesAFilesFramesInOrder) {
  const std::string path = TempPath("frames.bgra");
  const std::vector<uint8_t> input = Input();
  Write(path, input);
  ExpectFramesOf(path, input);
  std::remove(path.c_str());
}

#ifndef _WIN32
TEST(RawFrameReader, TakesAPipesFramesInOrder) {
  const std::string path = TempPath("frames.fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const std::vector<uint8_t> input = Input();
  std::thread writer([&] { Write(path, input); });
  ExpectFramesOf(path, input);
  writer.join();
  std::remove(path.c_str());
}
#endif

TEST(RawFrameReader, HoldsNoMoreFramesThanItHas) {
  const std::string path = TempPath("held.bgra");
  Write(path, std::vector<uint8_t>(kFrameBytes * (CRawFrameReader::kHeldFrames + 1)));
  CRawFrameReader reader(kFrameBytes);
  ASSERT_TRUE(reader.Open(path));
  std::vector<const uint8_t *> held;
  for (int i = 0; i < CRawFrameReader::kHeldFrames; ++i) held.push_back(reader.Take());
  EXPECT_EQ(reader.Take(), nullptr);
  EXPECT_EQ(reader.Error(), "more than " + std::to_string(CRawFrameReader::kHeldFrames) + " frames were held at once");
  reader.Release(held[0]);
  EXPECT_NE(reader.Take(), nullptr) << "a frame released makes room";
  std::remove(path.c_str());
}

#ifndef _WIN32
// Frames of a few pages, the second starting inside one.
size_t PagedFrameBytes() { return size_t(sysconf(_SC_PAGESIZE)) * 3 + 100; }

// The file shrinks into the second of two mapped frames after the first
// was used: the second's bytes past the new end read as zeros, with no
// bus error, and the reader says the second frame was not whole.
TEST(RawFrameReader, AFrameTheFileShrankIntoIsNotWhole) {
  const size_t frameBytes = PagedFrameBytes(), page = size_t(sysconf(_SC_PAGESIZE));
  std::vector<uint8_t> input(frameBytes * 2);
  for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i % 251 + 1);
  const struct {
    const char *where;
    size_t cut;
    bool grownAgain;  // to its old size, after the read: no sign left but the fault
  } cuts[] = {
      {"to nothing", 0, false},
      {"to a page inside the frame", page * 5, false},          // the frame's later pages fault
      {"inside the frame's last page", page * 6 + 50, false},  // no fault: zeros past the end
      {"and grown again", page * 5, true},
  };
  for (const auto &cut : cuts) {
    SCOPED_TRACE(cut.where);
    const std::string path = TempPath("shrinking.bgra");
    Write(path, input);
    CRawFrameReader reader(frameBytes);
    ASSERT_TRUE(reader.Open(path)) << reader.Error();
    const uint8_t *first = reader.Take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(first, first + frameBytes),
              std::vector<uint8_t>(input.begin(), input.begin() + frameBytes));
    EXPECT_TRUE(reader.Whole(first)) << "used before the file shrank";
    const uint8_t *second = reader.Take();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(truncate(path.c_str(), off_t(cut.cut)), 0);
    std::vector<uint8_t> expected(input.begin() + frameBytes, input.end());
    for (size_t i = 0; i < frameBytes; ++i)
      if (frameBytes + i >= cut.cut) expected[i] = 0;
    EXPECT_EQ(std::vector<uint8_t>(second, second + frameBytes), expected);
    if (cut.grownAgain) {
      ASSERT_EQ(truncate(path.c_str(), off_t(input.size())), 0);
    }
    EXPECT_FALSE(reader.Whole(second));
    reader.Release(first);
    reader.Release(second);
    std::remove(path.c_str());
  }
}

// The guard keeps to the reader's mappings: a bus error anywhere else, or
// one sent, still ends the process, as a bug should.
TEST(RawFrameReaderDeathTest, ABusErrorElsewhereStillKills) {
  const std::string path = TempPath("elsewhere.bgra");
  Write(path, std::vector<uint8_t>(PagedFrameBytes()));
  CRawFrameReader reader(PagedFrameBytes());
  ASSERT_TRUE(reader.Open(path));
  ASSERT_NE(reader.Take(), nullptr);  // the guard is in place
  const size_t bytes = size_t(sysconf(_SC_PAGESIZE));
  std::FILE *other = std::fopen(path.c_str(), "rb");
  ASSERT_NE(other, nullptr);
  void *mapping = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fileno(other), 0);
  ASSERT_NE(mapping, MAP_FAILED);
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  EXPECT_DEATH((void)*static_cast<volatile const uint8_t *>(mapping), "");
  EXPECT_DEATH(raise(SIGBUS), "");
  munmap(mapping, bytes);
  std::fclose(other);
  std::remove(path.c_str());
}
#endif

}  // namespace
