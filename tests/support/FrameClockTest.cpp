#include "support/FrameClock.h"

#include <gtest/gtest.h>

namespace {

// Milliseconds take up to four decimals, the fourth being one unit of 100 ns, and end at 3600000.
// Rates take up to six decimals; a fraction must have whole numbers on both sides.
TEST(FrameClock, ReadsMillisecondsAndRates) {
  struct Case {
    const char *text;
    bool rate;       // FromRate, else FromMilliseconds
    int64_t second;  // the start of frame 1; -1: refused
  } cases[] = {
      {"40", false, 400000},       {"33.3667", false, 333667}, {"0.0001", false, 1},
      {"0", false, 0},             {"3600000", false, 36000000000}, {"3600000.0001", false, -1},
      {"12.5", false, 125000},     {"1.00000", false, -1},     {"33.", false, -1},
      {".5", false, -1},           {"", false, -1},            {"-4", false, -1},
      {"4 ", false, -1},           {"1e3", false, -1},         {"0x10", false, -1},
      {"25", true, 400000},        {"30000/1001", true, 333667}, {"1000000", true, 10},
      {"1/1000000", true, 10000000000000}, {"0", true, -1},    {"25/0", true, -1},
      {"1000001", true, -1},       {"30/", true, -1},          {"/2", true, -1},
      {"30/1/1", true, -1},        {"+25", true, -1},          {"29.97", true, 333667},
      {"0.5", true, 20000000},     {"0.000001", true, 10000000000000}, {"1000000.0", true, -1},
      {"25.", true, -1},           {".5", true, -1},           {"1.0000001", true, -1},
      {"2.5/2", true, -1},         {"0.0", true, -1},          {"1.5e1", true, -1},
  };
  for (const Case &c : cases) {
    // Starts from a recognisable clock whose frame 1 begins at 7, so a refused text can be seen to
    // leave it unchanged.
    CFrameClock clock(7, 1);
    const bool read = c.rate ? CFrameClock::FromRate(c.text, &clock) : CFrameClock::FromMilliseconds(c.text, &clock);
    EXPECT_EQ(read, c.second >= 0) << c.text;
    EXPECT_EQ(clock.Start(1), read ? c.second : 7) << c.text;
  }
}

// Each frame's start is its exact time rounded, never the rounded duration
// added up: the clock of a 29.97 fps clip is 10.01 s after 300 frames.
TEST(FrameClock, StartsAreExactTimesRounded) {
  CFrameClock ntsc;
  ASSERT_TRUE(CFrameClock::FromRate("30000/1001", &ntsc));
  // One frame lasts 333666.67 units. Frame 2 starts at 667333.33, rounded to 667333; doubling the
  // rounded 333667 would give 667334.
  const int64_t expected[] = {0, 333667, 667333, 1001000, 1334667};
  for (uint64_t i = 0; i < 5; ++i) EXPECT_EQ(ntsc.Start(i), expected[i]) << i;
  EXPECT_EQ(ntsc.Start(300), 100100000);
  // The plain product 10^9 * 1001 * 10^7 is about 1.0e19, beyond the signed 64-bit limit of about
  // 9.2e18.
  EXPECT_EQ(ntsc.Start(1000000000), 333666666666667) << "no overflow far along";
  CFrameClock odd;
  ASSERT_TRUE(CFrameClock::FromRate("999983/1000000", &odd));
  EXPECT_EQ(odd.Start(999983), 10000000000000);
  // The average is rounded: 999983 times 10000170 falls 2890 units short of the exact start above.
  EXPECT_EQ(odd.AverageDuration(), 10000170);
  EXPECT_EQ(CFrameClock().Start(3), 3000000) << "100 ms by default";
}

// A decimal rate is the fraction its digits spell: the same clock as N/D.
TEST(FrameClock, ADecimalRateIsItsFraction) {
  CFrameClock decimal, fraction;
  ASSERT_TRUE(CFrameClock::FromRate("29.97", &decimal));
  ASSERT_TRUE(CFrameClock::FromRate("2997/100", &fraction));
  for (uint64_t i : {1u, 2u, 299u, 2997u, 100000u}) EXPECT_EQ(decimal.Start(i), fraction.Start(i)) << i;
  EXPECT_DOUBLE_EQ(decimal.FramesPerSecond(), 29.97);
  CFrameClock ntsc;
  ASSERT_TRUE(CFrameClock::FromRate("30000/1001", &ntsc));
  EXPECT_DOUBLE_EQ(ntsc.FramesPerSecond(), 30000.0 / 1001.0);
  EXPECT_DOUBLE_EQ(ntsc.Seconds(300), 10.01);
  EXPECT_EQ(CFrameClock(0, 1).FramesPerSecond(), 0.0) << "frames of no length";
}

// The rate as the fraction it was given, in lowest terms, for a setting that
// takes it as two numbers: the extremes FromRate takes fit them.
TEST(FrameClock, GivesItsRateAsAFraction) {
  const struct {
    const char *text;
    int64_t numerator, denominator;
  } cases[] = {{"25", 25, 1},          {"29.97", 2997, 100},       {"30000/1001", 30000, 1001},
               {"50/2", 25, 1},        {"1000000", 1000000, 1},    {"1/1000000", 1, 1000000},
               {"999983/1000000", 999983, 1000000}, {"0.000001", 1, 1000000}};
  for (const auto &c : cases) {
    CFrameClock clock;
    ASSERT_TRUE(CFrameClock::FromRate(c.text, &clock)) << c.text;
    int64_t numerator = 0, denominator = 0;
    clock.Rate(&numerator, &denominator);
    EXPECT_EQ(numerator, c.numerator) << c.text;
    EXPECT_EQ(denominator, c.denominator) << c.text;
  }
  int64_t numerator = -1, denominator = -1;
  CFrameClock(0, 1).Rate(&numerator, &denominator);
  EXPECT_EQ(numerator, 0);
  EXPECT_EQ(denominator, 1);
}

}  // namespace
