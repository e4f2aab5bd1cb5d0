/*
 * Checks the conversions between calendar fields, TDateTime values, file times and DOS dates. A
 * TDateTime counts days from 30 December 1899 with the time of day as its fraction, and a file
 * time counts 100 ns ticks from 1601. The tests go through the limits of each form, the rounding
 * between them, and how bad input is answered: encoding throws, while the other conversions return
 * zeros or false.
 */
#include <qvx/platform/DateTime.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FileTime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "../support/TimeZone.h"

using namespace qvx;

namespace {

struct DateCase {
  uint16_t Y, M, D;
  bool Valid;
  double Value;
};

TEST(DateTime, EncodeDateAcceptsTheGregorianCalendarOnly) {
  // 2000 is a leap year as a multiple of 400, while 1900 and 2100 are not. The value of an invalid
  // row is not used.
  const DateCase Cases[] = {
      {1899, 12, 30, true, 0},    {1990, 1, 1, true, 32874}, {1, 1, 1, true, -693593}, {9999, 12, 31, true, 2958465},
      {2000, 2, 29, true, 36585}, {1900, 2, 29, false, 0},   {2100, 2, 29, false, 0},  {2000, 2, 30, false, 0},
      {2001, 0, 1, false, 0},     {2001, 13, 1, false, 0},   {0, 1, 1, false, 0},      {10000, 1, 1, false, 0},
      {2001, 1, 0, false, 0},     {2001, 4, 31, false, 0},
  };
  for (const DateCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Y) + "-" + std::to_string(C.M) + "-" + std::to_string(C.D));
    if (C.Valid) {
      EXPECT_EQ(EncodeDate(C.Y, C.M, C.D), C.Value);
    } else {
      EXPECT_THROW(EncodeDate(C.Y, C.M, C.D), EConvertError);
    }
  }
}

TEST(DateTime, EveryDayOfTheCalendarDecodesToWhatEncodesIt) {
  // Day 0 comes just before 1 January of year 1, so the first pass counts as a step of one day
  // too.
  uint16_t PrevY = 1, PrevM = 1, PrevD = 0;
  // From the first day of year 1 to the last of 9999. Whole numbers of this size are exact in a
  // double, so the loop counter doesn't drift.
  for (double Day = -693593; Day <= 2958465; ++Day) {
    uint16_t Y, M, D;
    DecodeDate(Day, Y, M, D);
    // Consecutive days advance the calendar by exactly one day.
    bool NextDay = (Y == PrevY && M == PrevM && D == PrevD + 1) || (Y == PrevY && M == PrevM + 1 && D == 1) ||
                   (Y == PrevY + 1 && M == 1 && D == 1);
    // An assertion, so that an error stops the loop instead of being reported for millions of
    // days.
    ASSERT_TRUE(NextDay) << Day;
    ASSERT_EQ(EncodeDate(Y, M, D), Day);
    PrevY = Y, PrevM = M, PrevD = D;
  }
  EXPECT_EQ(PrevY, 9999);
}

TEST(DateTime, TimesEncodeDecodeAndRefuseOutOfRangeFields) {
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  uint16_t H, M, S, MS;
  DecodeTime(EncodeTime(23, 59, 59, 999), H, M, S, MS);
  EXPECT_EQ((std::to_string(H) + ":" + std::to_string(M) + ":" + std::to_string(S) + "." + std::to_string(MS)),
            "23:59:59.999");
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(DateTime, BeforeTheEpochTheTimeOfDayStillRunsForward) {
  uint16_t Y, Mo, D, H, Mi, S, MS;
  // The whole part counts back and the fraction forward: -1 is 29 December 1899 and .25 is 06:00
  // on that day, not 18:00 the day before.
  DecodeDateTime(-1.25, Y, Mo, D, H, Mi, S, MS);
  EXPECT_EQ(Y * 10000 + Mo * 100 + D, 18991229);
  EXPECT_EQ(H, 6);
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
}

TEST(DateTime, RoundingToTheMillisecondCarriesIntoTheNextDay) {
  uint16_t Y, Mo, D, H, Mi, S, MS;
  // 1e-10 of a day is about 9 microseconds, so the time rounds up to 24:00 and must become
  // midnight of day 1, 31 December.
  DecodeDateTime(1.0 - 1e-10, Y, Mo, D, H, Mi, S, MS);
  EXPECT_EQ(Y * 10000 + Mo * 100 + D, 18991231);
  EXPECT_EQ(H + Mi + S + MS, 0);
}

TEST(DateTime, ValuesOutsideTheCalendarDecodeToZeroFields) {
  for (double V : {std::nan(""), std::numeric_limits<double>::infinity(), 1e10, -1e10, MaxDateTime + 1}) {
    // Starting at 1 shows that the zeros below were written by the call.
    uint16_t Y = 1, Mo = 1, D = 1, H = 1, Mi = 1, S = 1, MS = 1;
    DecodeDateTime(V, Y, Mo, D, H, Mi, S, MS);
    EXPECT_EQ(Y + Mo + D + H + Mi + S + MS, 0) << V;
  }
}

TEST(DateTime, ReplaceDateAndReplaceTimeKeepTheOtherHalf) {
  TDateTime Value = EncodeDateTime(2001, 1, 31, 12, 0, 0, 500);
  TDateTime Other = EncodeDateTime(1995, 6, 15, 8, 30, 0, 0);
  EXPECT_EQ(ReplaceDate(Value, Other), EncodeDate(1995, 6, 15) + EncodeTime(12, 0, 0, 500));
  EXPECT_EQ(ReplaceTime(Value, Other), EncodeDate(2001, 1, 31) + EncodeTime(8, 30, 0, 0));
  // Before the epoch the date part keeps its sign.
  EXPECT_EQ(ReplaceTime(-1.0, 0.25), -1.25);
}

TEST(DateTime, DosFileDatesCover1980To2107AtTwoSeconds) {
  // DOS times count in steps of two seconds, so 31.7 seconds come back as 30.
  TDateTime T = EncodeDateTime(2004, 7, 9, 13, 45, 31, 700);
  int32_t Dos = DateTimeToFileDate(T);
  EXPECT_EQ(FileDateToDateTime(Dos), EncodeDateTime(2004, 7, 9, 13, 45, 30, 0));
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), 0);
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(2108, 1, 1)), 0);
  EXPECT_EQ(FileDateToDateTime(DateTimeToFileDate(EncodeDate(2107, 12, 31))), EncodeDate(2107, 12, 31));
  // Day 0, month 0, or 30 seconds * 2 = 60 are no dates.
  EXPECT_EQ(FileDateToDateTime(0), 0);
  // 1 January 2004 (24 years after 1980) in the high half, with 30 in the seconds field below.
  EXPECT_EQ(FileDateToDateTime(static_cast<int32_t>((24u << 9 | 1 << 5 | 1) << 16 | 30)), 0);
}

using qvx::testing::TimeZone;

TEST(FileTime, TicksCountFrom1601AndMatchTheUnixEpoch) {
  TFileTime Ft;
  ASSERT_TRUE(SystemTimeToFileTime({1601, 1, 1, 0, 0, 0, 0}, Ft));
  EXPECT_EQ(Ft.Ticks, 0);
  ASSERT_TRUE(SystemTimeToFileTime({1970, 1, 1, 0, 0, 0, 0}, Ft));
  EXPECT_EQ(Ft, FileTimeFromUnix(0, 0));
  // One second is 10000000 ticks and 123456789 ns are 1234567 whole ticks; the remaining 89 ns are
  // dropped.
  EXPECT_EQ(FileTimeFromUnix(1, 123456789).Ticks - FileTimeFromUnix(0, 0).Ticks, 11234567);

  TSystemTime St;
  ASSERT_TRUE(SystemTimeToFileTime({2024, 2, 29, 23, 59, 59, 999}, Ft));
  ASSERT_TRUE(FileTimeToSystemTime(Ft, St));
  EXPECT_EQ(St.Year * 10000 + St.Month * 100 + St.Day, 20240229);
  EXPECT_EQ(St.Hour * 10000000 + St.Minute * 100000 + St.Second * 1000 + St.Milliseconds, 235959999);

  EXPECT_FALSE(SystemTimeToFileTime({1600, 12, 31, 0, 0, 0, 0}, Ft));
  EXPECT_FALSE(SystemTimeToFileTime({2023, 2, 29, 0, 0, 0, 0}, Ft));
  EXPECT_FALSE(SystemTimeToFileTime({2023, 1, 1, 24, 0, 0, 0}, Ft));
  EXPECT_FALSE(FileTimeToSystemTime(TFileTime{-1}, St));
}

TEST(FileTime, LocalTimeUsesTheOffsetInForceAtThatInstant) {
  // Five hours behind UTC, with summer time from the second Sunday in March to the first in
  // November.
  TimeZone Zone("EST5EDT,M3.2.0,M11.1.0");
  TFileTime Winter, Summer;
  ASSERT_TRUE(SystemTimeToFileTime({2021, 1, 15, 12, 0, 0, 0}, Winter));
  ASSERT_TRUE(SystemTimeToFileTime({2021, 7, 15, 12, 0, 0, 0}, Summer));
  // Both instants are noon UTC, so the offset must follow the date converted, not the date of the
  // test run.
  EXPECT_EQ(FileTimeToLocalFileTime(Winter).Ticks - Winter.Ticks, -5 * 3600 * FileTimeTicksPerSecond);
  EXPECT_EQ(FileTimeToLocalFileTime(Summer).Ticks - Summer.Ticks, -4 * 3600 * FileTimeTicksPerSecond);
}

TEST(FileTime, DosFormTruncatesToEvenSecondsWithinItsRange) {
  TFileTime Ft;
  uint16_t D, T;
  ASSERT_TRUE(SystemTimeToFileTime({1980, 1, 1, 0, 0, 1, 999}, Ft));
  ASSERT_TRUE(FileTimeToDosDateTime(Ft, D, T));
  // The year field counts from 1980, hence 0; the 1.999 seconds below are cut to 0, not rounded to
  // 2.
  EXPECT_EQ(D, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(T, 0);
  ASSERT_TRUE(SystemTimeToFileTime({2107, 12, 31, 23, 59, 59, 0}, Ft));
  ASSERT_TRUE(FileTimeToDosDateTime(Ft, D, T));
  // 59 seconds are stored as 59 / 2 = 29, which reads back as 58.
  EXPECT_EQ(T, (23 << 11) | (59 << 5) | 29);
  ASSERT_TRUE(SystemTimeToFileTime({1979, 12, 31, 23, 59, 59, 0}, Ft));
  EXPECT_FALSE(FileTimeToDosDateTime(Ft, D, T));
  ASSERT_TRUE(SystemTimeToFileTime({2108, 1, 1, 0, 0, 0, 0}, Ft));
  EXPECT_FALSE(FileTimeToDosDateTime(Ft, D, T));
}

}  // namespace
