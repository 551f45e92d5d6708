/*
 * Pushes PCM chunks into an audio source and checks what it hands back when asked for data at a
 * given sample time. The fixture sets a format, starts and registers the source, and then each
 * test alternates between pushing chunks stamped in seconds and requesting times counted in
 * samples. Answers land in one shared parameter block, which is cleared before each request. The
 * tests cover real buffers, silence for gaps, formats with a zero in them, property answers and
 * the sound description.
 */
#include "qtexport/QuickTimeAudioExport2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "tests/export/ExportTestSupport.h"

namespace {

class AudioSource : public ::testing::Test {
 protected:
  // The format is set before Start and Register. A failed ASSERT here leaves only this helper, not
  // the test that called it.
  void StartWith(uint32_t rate, uint16_t channels, uint16_t bits) {
    source.SetFormat(rate, channels, bits);
    ASSERT_TRUE(source.Start());
    ASSERT_TRUE(source.Register());
  }
  // A chunk of `bytes` non-zero bytes starting at `start` seconds.
  bool PushChunk(uint32_t bytes, double start) {
    const std::vector<uint8_t> chunk(bytes, 0x5A);
    // The end stamp is fixed at 0.1 s after the start whatever the size, so tests that care about
    // duration pick a matching size: 17640 bytes at 4 bytes a sample are 4410 samples, 0.1 s at
    // 44100 Hz.
    return source.Push(chunk.data(), bytes, start, start + 0.1);
  }
  // The answer to a request for `time`, with whether its bytes are silence.
  OSErr Request(TimeValue time, bool *silent = nullptr) {
    params = {};
    params.requestedTime = time;
    const OSErr result = source.AnswerData(&params);
    // On an error *silent keeps the caller's value. Tests preset it to the opposite of what they
    // expect, so a stale value cannot pass.
    if (silent && result == noErr) {
      *silent = true;
      for (int32_t i = 0; i < params.dataSize; ++i) *silent = *silent && params.dataPtr[i] == 0;
    }
    return result;
  }

  // Declared before the source, so the exporter instance is opened first and closed only after the
  // source built on it is gone.
  CFlcExporter exporter;
  CQuickTimeAudioExport2 source{nullptr, exporter.Get(), ShortTimings()};
  MovieExportGetDataParams params = {};
};

TEST_F(AudioSource, CountsTimeAndSizeInSamples) {
  StartWith(44100, 2, 16);
  ASSERT_TRUE(PushChunk(17640, 0.5));
  ASSERT_EQ(Request(22050), noErr);
  EXPECT_EQ(params.actualTime, 22050);
  EXPECT_EQ(params.actualSampleCount, 4410);
  EXPECT_EQ(params.durationPerSample, 1);
  EXPECT_EQ(params.dataSize, 17640);
  EXPECT_EQ(params.descType, kSoundMediaType);
  EXPECT_EQ(source.GetTimeScale(), 44100);
}

TEST_F(AudioSource, AGapBeforeABufferIsAnsweredWithSilenceFirst) {
  StartWith(44100, 2, 16);
  // The chunk starts at 0.1 s, sample 4410, so a request for 0 gets exactly 4410 samples of
  // silence, and the next one, for 4410, reaches the chunk.
  ASSERT_TRUE(PushChunk(17640, 0.1));
  bool silent = false;
  ASSERT_EQ(Request(0, &silent), noErr);
  EXPECT_TRUE(silent);
  EXPECT_EQ(params.actualTime, 0);
  EXPECT_EQ(params.dataSize, 17640);
  EXPECT_EQ(params.actualSampleCount, 4410);
  ASSERT_EQ(Request(4410, &silent), noErr);
  EXPECT_FALSE(silent);
  EXPECT_EQ(params.actualTime, 4410);
}

TEST_F(AudioSource, ABufferThatBeganBeforeTheRequestIsHandedOverWholeAtItsStart) {
  StartWith(44100, 2, 16);
  ASSERT_TRUE(PushChunk(17640, 1.0));
  bool silent = true;
  // Sample 50000 lies past the chunk's end at 44100 + 4410 = 48510, yet the chunk still comes back
  // under its own start time.
  ASSERT_EQ(Request(50000, &silent), noErr);
  EXPECT_FALSE(silent);
  EXPECT_EQ(params.actualTime, 44100);
  EXPECT_EQ(params.dataSize, 17640);
}

TEST_F(AudioSource, AJumpInTheTimeStampsIsFilledASecondPerAnswer) {
  StartWith(48000, 2, 16);
  // The gap is 3600 * 48000 = 172800000 samples, which still fits a 32-bit TimeValue. Each silent
  // answer covers at most 48000 of them.
  ASSERT_TRUE(PushChunk(19200, 3600.0));  // an hour after the start
  TimeValue time = 0;
  bool silent = false;
  for (int answer = 0; answer < 3; ++answer) {
    ASSERT_EQ(Request(time, &silent), noErr);
    EXPECT_TRUE(silent);
    EXPECT_EQ(params.actualTime, time);
    EXPECT_EQ(params.actualSampleCount, 48000);
    time += params.actualSampleCount;
  }
  // The real buffer is still first in line once the silence reaches it.
  ASSERT_EQ(Request(3600 * 48000, &silent), noErr);
  EXPECT_FALSE(silent);
  EXPECT_EQ(params.actualTime, 3600 * 48000);
}

TEST_F(AudioSource, AFormatThatCannotBeCountedInSamplesEndsTheTrack) {
  // Each case zeroes one of the three values. Start and the first Push still succeed; the track
  // ends at the first request, after which Push refuses.
  struct Case {
    uint32_t rate;
    uint16_t channels, bits;
  } cases[] = {{44100, 0, 16}, {44100, 2, 0}, {0, 2, 16}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " x " << c.bits);
    // A new source for each case, because the previous one has ended its track.
    CQuickTimeAudioExport2 audio(nullptr, exporter.Get(), ShortTimings());
    audio.SetFormat(c.rate, c.channels, c.bits);
    ASSERT_TRUE(audio.Start());
    const uint8_t chunk[64] = {};
    ASSERT_TRUE(audio.Push(chunk, sizeof chunk, 0, 0.1));
    MovieExportGetDataParams answer = {};
    EXPECT_EQ(audio.AnswerData(&answer), eofErr);
    EXPECT_FALSE(audio.Push(chunk, sizeof chunk, 0.1, 0.2));
  }
}

TEST_F(AudioSource, AnswersFromItsOwnFormat) {
  StartWith(48000, 6, 24);
  // This value must come back unchanged as the compression type, the 0xFFFFFFFF in the first case.
  source.SetCodec(static_cast<OSType>(-1));
  struct Case {
    OSType type;
    int bytes;
    uint32_t expected;
  } cases[] = {
      {kSoundCompressionType, 4, 0xFFFFFFFFu}, {FourCC("cdec"), 4, 0},         {FourCC("cvbr"), 1, 0},
      {FourCC("ucfg"), 1, 0},                  {kSoundChannelCount, 2, 6},     {kSoundSampleSize, 2, 24},
      {kSoundSampleRate, 4, 48000u << 16},     {kSoundInputSampleRate, 4, 48000u << 16},
  };
  for (const Case &c : cases) {
    uint8_t value[8];
    std::memset(value, 0xCC, sizeof value);
    EXPECT_EQ(source.AnswerProperty(c.type, value), noErr);
    uint32_t answered = 0;
    // Copies a 1, 2 or 4 byte answer into the low end of a zeroed integer, which gives the right
    // number only on a little-endian machine.
    std::memcpy(&answered, value, c.bytes);
    EXPECT_EQ(answered, c.expected) << std::hex << c.type;
    EXPECT_EQ(value[c.bytes], 0xCC) << "wrote past its answer";
  }
  // The three settings types are accepted without touching the buffer; an unknown type gets
  // paramErr and leaves it alone too.
  for (OSType type : {kDataRateSettingsType, kSpatialSettingsType, kTemporalSettingsType, FourCC("zzzz")}) {
    uint8_t value[8];
    std::memset(value, 0xCC, sizeof value);
    EXPECT_EQ(source.AnswerProperty(type, value), type == FourCC("zzzz") ? paramErr : noErr);
    EXPECT_EQ(value[0], 0xCC);
  }
}

TEST_F(AudioSource, DescribesLittleEndianPcm) {
  StartWith(44100, 2, 16);
  ASSERT_TRUE(PushChunk(400, 0));
  ASSERT_EQ(Request(0), noErr);
  ASSERT_EQ(GetHandleSize(params.desc), 36);
  SoundDescription description;
  std::memcpy(&description, *params.desc, sizeof description);
  EXPECT_EQ(description.descSize, 36);
  EXPECT_EQ(description.dataFormat, FourCC("sowt"));
  EXPECT_EQ(description.numChannels, 2);
  EXPECT_EQ(description.sampleSize, 16);
  // The rate is 16.16 fixed point, with whole hertz in the upper half.
  EXPECT_EQ(description.sampleRate, 44100u << 16);
}

}  // namespace
