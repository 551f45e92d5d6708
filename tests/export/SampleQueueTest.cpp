// The queue between a pushing streaming thread and the exporter's requests,
// exercised through the video source.
#include "qtexport/QuickTimeVideoExport2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>
#include "tests/export/ExportTestSupport.h"

namespace {

const uint16_t kSide = 8;
// 8 * 8 pixels of 4 bytes make 256 bytes, in rows of 32.
const uint32_t kFrameBytes = kSide * kSide * 4;

// The source is made in StartWith rather than as a plain member because it takes its timings at
// construction, and nearly every test needs different ones.
class SampleQueue : public ::testing::Test {
 protected:
  void StartWith(const CExportTimings &timings) {
    source.reset(new CQuickTimeVideoExport2(nullptr, exporter.Get(), timings));
    source->SetFormat(kSide, kSide, true, 25, 107);
    ASSERT_TRUE(source->Start());
  }
  bool PushFrame(uint8_t seed, double start) {
    // The pixels die when this returns, while requests read the frame later, so a source that kept
    // the pointer instead of the bytes would fail these tests.
    const std::vector<uint8_t> frame = NumberedRows(kSide * 4, kSide, seed);
    return source->Push(frame.data(), kFrameBytes, start, start + 0.04);
  }
  // The seed of the frame a request got.
  static uint8_t SeedOf(const MovieExportGetDataParams &params) {
    // NumberedRows puts the bare seed in the first byte, since row and column are both 0 there.
    return static_cast<uint8_t>(params.dataPtr[0]);
  }

  CFlcExporter exporter;
  std::unique_ptr<CQuickTimeVideoExport2> source;
  MovieExportGetDataParams params = {};
};

TEST_F(SampleQueue, AfterTheEndQueuedFramesAreHandedOutThenEndOfFileWithoutWaiting) {
  CExportTimings timings = ShortTimings();
  timings.requestTimeOut = 600000;  // a request that waited would hang the test
  StartWith(timings);
  for (uint8_t seed = 1; seed <= 3; ++seed) ASSERT_TRUE(PushFrame(seed, seed));
  // Stop closes the queue to new frames but keeps the three already in it.
  source->Stop();
  EXPECT_FALSE(PushFrame(9, 9));
  auto requests = StartCall([this] {
    std::vector<int> answers;
    for (int i = 0; i < 4; ++i) {
      MovieExportGetDataParams answer = {};
      // Any answer other than noErr is recorded as -1, so the expected list ends with the fourth
      // request finding the queue empty.
      answers.push_back(source->AnswerData(&answer) == noErr ? SeedOf(answer) : -1);
    }
    return answers;
  });
  ASSERT_TRUE(requests->Finished());
  EXPECT_EQ(requests->result, (std::vector<int>{1, 2, 3, -1}));
}

TEST_F(SampleQueue, ARequestThatTimesOutEndsTheTrack) {
  // Nothing is pushed, so the request runs out its 100 ms. The time-out is final: the source goes
  // inactive and refuses later frames.
  StartWith(ShortTimings());
  EXPECT_EQ(source->AnswerData(&params), eofErr);
  EXPECT_FALSE(source->IsActive());
  EXPECT_FALSE(PushFrame(1, 0));
}

// The time-out counts the milliseconds of its slices: 30 ms slices and a
// 200 ms time-out give up after 7 slices, about 210 ms; counting the waits
// instead would take 200 slices (6 s).
TEST_F(SampleQueue, ARequestGivesUpAfterItsTimeOutInMilliseconds) {
  CExportTimings timings = ShortTimings();
  timings.waitSlice = 30;
  timings.requestTimeOut = 200;
  StartWith(timings);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(source->AnswerData(&params), eofErr);
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(180));  // a system's wait may end a little early
  // Leaves a slow machine ample room above 210 ms, yet stays well below the 6 s that counting
  // waits would take.
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
}

TEST_F(SampleQueue, AWaitingRequestWakesForAFrameAndForTheEnd) {
  CExportTimings timings = ShortTimings();
  timings.waitSlice = 600000;  // only the event can end these waits in time
  timings.requestTimeOut = 600000;
  StartWith(timings);
  auto first = StartCall([this] {
    MovieExportGetDataParams answer = {};
    return source->AnswerData(&answer) == noErr ? SeedOf(answer) : -1;
  });
  // The push may come before or after the other thread starts waiting; the request has to get
  // frame 5 either way.
  ASSERT_TRUE(PushFrame(5, 0));
  ASSERT_TRUE(first->Finished());
  EXPECT_EQ(first->result, 5);

  auto second = StartCall([this] {
    MovieExportGetDataParams answer = {};
    return static_cast<int>(source->AnswerData(&answer));
  });
  // The first request took the only frame, so the second can finish only through this Stop.
  source->Stop();
  ASSERT_TRUE(second->Finished());
  EXPECT_EQ(second->result, eofErr);
}

TEST_F(SampleQueue, AProducerAheadOfTheConsumerIsHeldBackWhileTwoFramesWait) {
  CExportTimings timings = ShortTimings();
  timings.backPressureTries = 100000;  // held for as long as the test needs
  StartWith(timings);
  ASSERT_TRUE(PushFrame(1, 0));
  ASSERT_TRUE(PushFrame(2, 1));
  // Two frames already wait, so this push is held until the request below takes frame 1. Frames 2
  // and 3 are then left, hence the count of 2.
  auto third = StartCall([this] { return PushFrame(3, 2); });
  // Gives the new thread time to reach its wait; a push that was not held would have finished by
  // now.
  Sleep(50);
  EXPECT_TRUE(third->IsRunning()) << "the producer was not held back";
  EXPECT_EQ(source->AnswerData(&params), noErr);
  ASSERT_TRUE(third->Finished());
  EXPECT_TRUE(third->result);
  EXPECT_EQ(source->FilledCount(), 2);
}

TEST_F(SampleQueue, GivesUpHoldingTheProducerBackAfterItsTries) {
  StartWith(ShortTimings());  // 4 tries of 1 ms
  // Holding back only delays: once the tries are used up the frame is queued anyway, so all ten
  // are accepted and none is dropped.
  for (uint8_t seed = 0; seed < 10; ++seed) ASSERT_TRUE(PushFrame(seed, seed));
  EXPECT_EQ(source->FilledCount(), 10);
}

TEST_F(SampleQueue, ProducerAndConsumerOnTwoThreadsLoseAndReorderNothing) {
  CExportTimings timings = ShortTimings();
  timings.requestTimeOut = 20000;
  StartWith(timings);
  const int kFrames = 200;
  auto producer = StartCall([this, kFrames] {
    bool allTaken = true;
    // PushFrame stands left of the && so that a refused frame does not stop the later ones from
    // being pushed.
    for (int i = 0; i < kFrames; ++i) allTaken = PushFrame(static_cast<uint8_t>(i), i * 0.04) && allTaken;
    // Ends the consumer's loop below; without it the last request would sit out its 20 s time-out.
    source->Stop();
    return allTaken;
  });
  std::vector<int> seeds;
  while (source->AnswerData(&params) == noErr) {
    ASSERT_EQ(params.dataSize, static_cast<int32_t>(kFrameBytes));
    const std::vector<uint8_t> expected = NumberedRows(kSide * 4, kSide, SeedOf(params));
    ASSERT_EQ(std::memcmp(params.dataPtr, expected.data(), kFrameBytes), 0);
    // Frames 0.04 s apart are 3600 units apart, which is 90000 units a second: frame 3, at 0.12 s,
    // answers 10800.
    EXPECT_EQ(params.actualTime, static_cast<TimeValue>(3600 * seeds.size()));
    seeds.push_back(SeedOf(params));
  }
  ASSERT_TRUE(producer->Finished());
  EXPECT_TRUE(producer->result);
  ASSERT_EQ(seeds.size(), static_cast<size_t>(kFrames));
  // 200 frames stay below the 256 values of a byte, so each seed is unique and a lost or swapped
  // frame shows up.
  for (int i = 0; i < kFrames; ++i) EXPECT_EQ(seeds[i], static_cast<uint8_t>(i));
}

}  // namespace
