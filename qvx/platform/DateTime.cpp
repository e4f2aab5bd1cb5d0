/*
 * Converts between TDateTime doubles and calendar or clock fields by way of a day number in which
 * 1 January 0001 is day 1. Encoding checks the fields, turns the date into a day number and
 * subtracts DateDelta. Decoding goes through Split, which yields a day number and whole
 * milliseconds, and CalendarOfDay then turns the day number into year, month and day. The DOS file
 * date functions and Now are built on these same encoders and decoders.
 */
#include <qvx/platform/DateTime.h>

#include <cmath>
#include <ctime>

#include <qvx/platform/Exceptions.h>

namespace qvx {

namespace {

// Row 1 is for leap years. Column 0 is a filler so that months 1 to 12 index directly.
constexpr uint16_t kDaysBeforeMonth[2][13] = {{0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                              {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// Day 1 is 1 January 0001; the last day of the calendar is 31 December 9999.
constexpr int64_t kLastDay = 3652059;

// Whole years before Year give 365 days each plus their leap days. For 1 January 1900, Y is 1899
// and the sum is 693135 + 474 - 18 + 4 + 0 + 1 = 693596, which is TDateTime 2 once DateDelta is
// taken off. Month must already be 1 to 12, as it indexes the table unchecked.
int64_t DayNumber(uint16_t Year, uint16_t Month, uint16_t Day) {
  int64_t Y = Year - 1;
  return Y * 365 + Y / 4 - Y / 100 + Y / 400 + kDaysBeforeMonth[IsLeapYear(Year)][Month] + Day;
}

void CalendarOfDay(int64_t DayNo, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
  // Count whole 400-, 100-, 4- and 1-year cycles from 1 January 0001.
  int64_t D = DayNo - 1;
  int64_t Y = 1;
  Y += 400 * (D / 146097);
  D %= 146097;
  int64_t C = D / 36524;
  // 31 December 2000 leaves D = 146096 here, and 146096 / 36524 is 4; without the cap the date
  // would slip into the next cycle.
  if (C == 4) C = 3;  // the last day of a 400-year cycle
  Y += 100 * C;
  D -= C * 36524;
  Y += 4 * (D / 1461);
  D %= 1461;
  int64_t L = D / 365;
  if (L == 4) L = 3;  // the last day of a leap year
  Y += L;
  D -= L * 365;
  Year = static_cast<uint16_t>(Y);
  bool Leap = IsLeapYear(Year);
  // The search down from December ends at January at the latest, because its entry is 0 and D is
  // not negative.
  uint16_t M = 12;
  while (kDaysBeforeMonth[Leap][M] > D) --M;
  Month = M;
  Day = static_cast<uint16_t>(D - kDaysBeforeMonth[Leap][M] + 1);
}

// The calendar day and the rounded milliseconds of the day, or false for a
// value outside the calendar.
bool Split(TDateTime Value, int64_t& DayNo, int64_t& MSec) {
  if (!std::isfinite(Value)) return false;
  double Whole = std::trunc(Value);
  // A coarse bound that keeps the cast below within int64_t; the exact calendar check is the
  // return, after rounding may have moved the day.
  if (Whole < -double(DateDelta) - 1 || Whole > double(kLastDay)) return false;
  DayNo = static_cast<int64_t>(Whole) + DateDelta;
  MSec = std::llround(std::fabs(Value - Whole) * MSecsPerDay);
  // The carry goes forward for negative values too, since their fraction also runs forwards from
  // midnight.
  if (MSec >= MSecsPerDay) {
    MSec -= MSecsPerDay;
    ++DayNo;
  }
  return DayNo >= 1 && DayNo <= kLastDay;
}

}  // namespace

bool IsLeapYear(uint16_t Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

uint16_t DaysInMonth(uint16_t Year, uint16_t Month) {
  static constexpr uint16_t Lengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && IsLeapYear(Year) ? 29 : Lengths[Month];
}

bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& Date) {
  // DaysInMonth gives 0 for a bad month, so every Day fails here before DayNumber can index its
  // table with that month.
  if (Year < 1 || Year > 9999 || Day < 1 || Day > DaysInMonth(Year, Month)) return false;
  Date = static_cast<double>(DayNumber(Year, Month, Day) - DateDelta);
  return true;
}

bool TryEncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec, TDateTime& Time) {
  if (Hour >= 24 || Min >= 60 || Sec >= 60 || MSec >= 1000) return false;
  Time = (Hour * 3600000.0 + Min * 60000.0 + Sec * 1000.0 + MSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day) {
  TDateTime Result;
  if (!TryEncodeDate(Year, Month, Day, Result)) throw EConvertError("Invalid argument to date encode");
  return Result;
}

TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec) {
  TDateTime Result;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, Result)) throw EConvertError("Invalid argument to time encode");
  return Result;
}

TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Min, uint16_t Sec,
                         uint16_t MSec) {
  TDateTime Date = EncodeDate(Year, Month, Day);
  TDateTime Time = EncodeTime(Hour, Min, Sec, MSec);
  // The time moves a negative value away from zero: 28 December 1899 18:00 is -2 - 0.75 = -2.75.
  return Date >= 0 ? Date + Time : Date - Time;
}

void DecodeDate(TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
  int64_t DayNo, MSec;
  if (!Split(Date, DayNo, MSec)) {
    Year = Month = Day = 0;
    return;
  }
  CalendarOfDay(DayNo, Year, Month, Day);
}

void DecodeTime(TDateTime Time, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
  int64_t DayNo, MS;
  if (!Split(Time, DayNo, MS)) {
    Hour = Min = Sec = MSec = 0;
    return;
  }
  Hour = static_cast<uint16_t>(MS / 3600000);
  Min = static_cast<uint16_t>(MS / 60000 % 60);
  Sec = static_cast<uint16_t>(MS / 1000 % 60);
  MSec = static_cast<uint16_t>(MS % 1000);
}

void DecodeDateTime(TDateTime Value, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour, uint16_t& Min,
                    uint16_t& Sec, uint16_t& MSec) {
  // Both calls split the same Value, so a time rounded up to midnight comes with the next day's
  // date.
  DecodeDate(Value, Year, Month, Day);
  DecodeTime(Value, Hour, Min, Sec, MSec);
}

double DatePart(TDateTime Value) { return std::trunc(Value); }
// Keeps the sign of Value: -1.25 gives -0.25.
double TimePart(TDateTime Value) { return Value - std::trunc(Value); }

TDateTime ReplaceTime(TDateTime Value, TDateTime NewTime) {
  double Date = std::trunc(Value);
  // The sign of NewTime is dropped, so a time taken from a date before 1899-12-30 still counts
  // forwards.
  double Time = std::fabs(NewTime - std::trunc(NewTime));
  return Date >= 0 ? Date + Time : Date - Time;
}

TDateTime ReplaceDate(TDateTime Value, TDateTime NewDate) { return ReplaceTime(NewDate, Value); }

TDateTime FileDateToDateTime(int32_t FileDate) {
  // Unsigned, because years from 2044 on set the top bit.
  uint32_t Bits = static_cast<uint32_t>(FileDate);
  uint16_t DatePartBits = static_cast<uint16_t>(Bits >> 16);
  uint16_t TimePartBits = static_cast<uint16_t>(Bits & 0xFFFF);
  TDateTime Date, Time;
  // A FileDate of 0 has month 0 and so ends here.
  if (!TryEncodeDate(static_cast<uint16_t>((DatePartBits >> 9) + 1980), (DatePartBits >> 5) & 15, DatePartBits & 31,
                     Date))
    return 0;
  if (!TryEncodeTime(TimePartBits >> 11, (TimePartBits >> 5) & 63, (TimePartBits & 31) * 2, 0, Time)) return 0;
  return Date + Time;
}

int32_t DateTimeToFileDate(TDateTime Value) {
  uint16_t Y, M, D, H, N, S, MS;
  DecodeDateTime(Value, Y, M, D, H, N, S, MS);
  // An undecodable Value has year 0 and is caught here as well.
  if (Y < 1980 || Y > 2107) return 0;
  uint32_t Date = static_cast<uint32_t>((Y - 1980) << 9 | M << 5 | D);
  uint32_t Time = static_cast<uint32_t>(H << 11 | N << 5 | S / 2);
  return static_cast<int32_t>(Date << 16 | Time);
}

TDateTime Now() {
  timespec Ts{};
  clock_gettime(CLOCK_REALTIME, &Ts);
  std::tm Local{};
  time_t Secs = Ts.tv_sec;
  localtime_r(&Secs, &Local);
  // A tm_sec of 60, a leap second, would make EncodeTime throw, so it wraps to 0.
  return EncodeDateTime(static_cast<uint16_t>(Local.tm_year + 1900), static_cast<uint16_t>(Local.tm_mon + 1),
                        static_cast<uint16_t>(Local.tm_mday), static_cast<uint16_t>(Local.tm_hour),
                        static_cast<uint16_t>(Local.tm_min), static_cast<uint16_t>(Local.tm_sec % 60),
                        static_cast<uint16_t>(Ts.tv_nsec / 1000000));
}

}  // namespace qvx
