// Date-and-time values: TDateTime and its calendar helpers.
//
// A TDateTime is a double counting days since 30 December 1899 00:00; the
// fraction is the time of day (0.5 is noon). Before that day the whole part
// counts backwards while the fraction still runs forwards, so -1.25 is
// 29 December 1899 06:00: the sign belongs to the date only.
//
// The calendar is the proleptic Gregorian one from 1 January 0001 to
// 31 December 9999. Encoding refuses anything outside it with EConvertError;
// decoding a value outside it (or NaN, or an infinity) gives all fields 0,
// which is what a caller sees as "no date".
//
// Decoding rounds the time of day to the nearest millisecond, carrying into
// the next day when the rounding reaches midnight, so a decoded value always
// encodes again.
#pragma once

#include <cstdint>

namespace qvx {

using TDateTime = double;

constexpr int32_t HoursPerDay = 24;
constexpr int32_t MinsPerDay = HoursPerDay * 60;
constexpr int32_t SecsPerDay = MinsPerDay * 60;
constexpr int32_t MSecsPerDay = SecsPerDay * 1000;

// Days from 1 January 0001 (day 1) to 30 December 1899 (TDateTime 0).
constexpr int32_t DateDelta = 693594;

// 1 January 0001 00:00 and 31 December 9999 23:59:59.999 as TDateTime.
constexpr TDateTime MinDateTime = -693593.0;
constexpr TDateTime MaxDateTime = 2958465.99999999;

bool IsLeapYear(uint16_t Year);
// 0 for a month outside 1..12.
uint16_t DaysInMonth(uint16_t Year, uint16_t Month);

bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& Date);
bool TryEncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec, TDateTime& Time);
// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day);
TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec);
TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Min, uint16_t Sec,
                         uint16_t MSec);

void DecodeDate(TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day);
void DecodeTime(TDateTime Time, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec);
void DecodeDateTime(TDateTime Value, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour, uint16_t& Min,
                    uint16_t& Sec, uint16_t& MSec);

// The calendar date of NewDate with the time of day of Value, and the other
// way round; the sign of the result follows the date part.
TDateTime ReplaceDate(TDateTime Value, TDateTime NewDate);
TDateTime ReplaceTime(TDateTime Value, TDateTime NewTime);

// Whole days and the day fraction, as the framework's Trunc and Frac.
double DatePart(TDateTime Value);
double TimePart(TDateTime Value);

// The packed DOS form: date in the high 16 bits (years since 1980, month,
// day), time in the low 16 bits (hour, minute, seconds / 2). Covers
// 1980-01-01 to 2107-12-31 at two-second resolution.
// 0 when FileDate holds no valid date or time.
TDateTime FileDateToDateTime(int32_t FileDate);
// 0 (no DOS date) when Value lies outside the DOS range.
int32_t DateTimeToFileDate(TDateTime Value);

// The present local time.
TDateTime Now();

}  // namespace qvx
