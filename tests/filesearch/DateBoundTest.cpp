/*
 * Pins down how a date bound behaves when it is changed field by field, half by half, or by
 * assignment from another bound. The tests drive a TQVXKTDateTime directly, and many compare its
 * whole value as text through the Fields helper. Where a change is refused, they look for
 * EConvertError and for the old value still being in place.
 */
#include <qvx/filesearch/DateBound.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Strings.h>

#include <gtest/gtest.h>

using namespace qvx;

namespace {

std::string Fields(const TQVXKTDateTime& D) {
  uint16_t H, M, S, MS;
  // The bound has fields only down to the second, so the milliseconds are decoded from the raw
  // value; H, M and S are just there to receive the rest.
  DecodeTime(D.DateTime(), H, M, S, MS);
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", D.Year(), D.Month(), D.Day(), D.Hour(),
                D.Minute(), D.Second(), MS);
  return Buf;
}

TEST(DateBound, ANewBoundIsTheFirstOfJanuary1990) {
  TQVXKTDateTime D;
  EXPECT_EQ(D.DateTime(), 32874.0);
  EXPECT_EQ(Fields(D), "1990-01-01 00:00:00.000");
  for (int I = 0; I < 6; ++I) EXPECT_EQ(D.GetWord(I), TQVXKTDateTime::DefaultWords[I]);
}

TEST(DateBound, DateFieldsDropTheMillisecondsTimeFieldsKeepThem) {
  const TDateTime Start = EncodeDateTime(2001, 1, 31, 12, 0, 0, 500);
  TQVXKTDateTime D;
  D.SetDateTime(Start);
  // March has 31 days, so 31 January becomes 31 March, and the half second is lost on the way.
  D.SetMonth(3);
  EXPECT_EQ(Fields(D), "2001-03-31 12:00:00.000");

  D.SetDateTime(Start);
  D.SetHour(13);
  EXPECT_EQ(Fields(D), "2001-01-31 13:00:00.500");

  // The current value of a field changes nothing, not even the milliseconds.
  D.SetDateTime(Start);
  D.SetDay(31);
  EXPECT_EQ(D.DateTime(), Start);
}

TEST(DateBound, AnImpossibleFieldRaisesAndKeepsTheValue) {
  TQVXKTDateTime D;
  const TDateTime Start = EncodeDateTime(2001, 1, 31, 12, 0, 0, 500);
  struct Case {
    int Index;
    uint16_t Value;
  };
  // Indexes 0 to 5 are day, month, year, hour, minute and second. Case{1, 2} fails only because
  // Start is a 31st, which February lacks.
  for (Case C : {Case{3, 24}, Case{4, 60}, Case{5, 60}, Case{0, 0}, Case{0, 32}, Case{1, 2}, Case{1, 13}, Case{2, 0},
                 Case{2, 10000}}) {
    D.SetDateTime(Start);
    EXPECT_THROW(D.SetWord(C.Index, C.Value), EConvertError) << C.Index << "=" << C.Value;
    EXPECT_EQ(D.DateTime(), Start);
  }
  // Order matters: day first, then month.
  D.SetDay(28);
  D.SetMonth(2);
  EXPECT_EQ(Fields(D), "2001-02-28 12:00:00.000");
  // 29 February can be reached only through a leap year set first.
  TQVXKTDateTime Leap;
  Leap.SetDay(29);
  EXPECT_THROW(Leap.SetMonth(2), EConvertError);
  Leap.SetYear(1992);
  Leap.SetMonth(2);
  EXPECT_EQ(Fields(Leap), "1992-02-29 00:00:00.000");
}

TEST(DateBound, IndexesOutsideTheSixFieldsDoNothing) {
  TQVXKTDateTime D;
  EXPECT_EQ(D.GetWord(6), 0);
  EXPECT_EQ(D.GetWord(-1), 0);
  D.SetWord(6, 5);
  D.SetWord(-1, 5);
  EXPECT_EQ(D.DateTime(), TQVXKTDateTime::DefaultValue);
}

TEST(DateBound, FieldsBeforeTheEpochKeepTheTimeRunningForward) {
  TQVXKTDateTime D;
  D.SetYear(1850);
  D.SetHour(6);
  EXPECT_EQ(D.DateTime(), EncodeDateTime(1850, 1, 1, 6, 0, 0, 0));
  D.SetMonth(6);
  EXPECT_EQ(Fields(D), "1850-06-01 06:00:00.000");
}

TEST(DateBound, SetDateAndSetTimeReplaceOneHalf) {
  TQVXKTDateTime D;
  D.SetDateTime(EncodeDateTime(2001, 1, 31, 12, 0, 0, 500));
  // Only the date half is taken: the bound keeps its own 12:00:00.500, milliseconds included, and
  // 07:08:09 is ignored.
  D.SetDate(EncodeDateTime(2010, 5, 6, 7, 8, 9, 0));
  EXPECT_EQ(Fields(D), "2010-05-06 12:00:00.500");
  D.SetTime(EncodeDateTime(1999, 1, 1, 7, 8, 9, 10));
  EXPECT_EQ(Fields(D), "2010-05-06 07:08:09.010");
}

TEST(DateBound, AssignCopiesFromABoundAndRefusesAnythingElse) {
  TQVXKTDateTime A, B;
  B.SetDateTime(40000.25);
  A.Assign(&B);
  EXPECT_EQ(A.DateTime(), 40000.25);
  TStringList Foreign;
  try {
    A.Assign(&Foreign);
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "Cannot assign a TStringList to a TQVXKTDateTime");
  }
  EXPECT_THROW(A.Assign(nullptr), EConvertError);
  EXPECT_EQ(A.DateTime(), 40000.25);
}

TEST(DateBound, AValueOutsideTheCalendarReadsAsZeroFields) {
  TQVXKTDateTime D;
  // A billion days is far past year 9999, so there are no fields to read and none to combine with
  // a new hour.
  D.SetDateTime(1e9);
  EXPECT_EQ(D.DateTime(), 1e9);
  EXPECT_EQ(D.Year() + D.Month() + D.Day(), 0);
  EXPECT_THROW(D.SetHour(1), EConvertError);
  EXPECT_EQ(D.DateTime(), 1e9);
}

}  // namespace
