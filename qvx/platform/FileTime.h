// File times: 100-nanosecond ticks since 1 January 1601, the file time of
// the desktop platform the library comes from, and the conversions the file
// search needs between them, calendar fields, local time and the DOS form.
//
// A file time carries no time zone of its own: the directory enumeration
// hands out UTC times, FileTimeToLocalFileTime shifts one to local time, and
// SystemTimeToFileTime turns calendar fields into ticks without any shift
// (so a bound given in local time compares with a local file time).
//
// Local time on POSIX is the offset in force at that instant (localtime_r),
// so a file written in summer reads in summer time all year round; the
// desktop platform shifted every time by the offset in force now.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>

namespace qvx {

struct TFileTime {
  int64_t Ticks = 0;
  auto operator<=>(const TFileTime&) const = default;
};

constexpr int64_t FileTimeTicksPerSecond = 10000000;
constexpr int64_t FileTimeTicksPerMSec = 10000;
// Seconds from 1601-01-01 to the POSIX epoch 1970-01-01.
constexpr int64_t FileTimeEpochOffset = 11644473600;

// Calendar fields of an instant, as the platform's SYSTEMTIME.
struct TSystemTime {
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

// A POSIX instant (seconds and nanoseconds since 1970, UTC) as a file time.
TFileTime FileTimeFromUnix(int64_t Seconds, int64_t Nanoseconds);

// The file time in local time; an instant outside what the C library can
// convert is left unshifted.
TFileTime FileTimeToLocalFileTime(TFileTime Utc);

// False for fields outside the calendar (years 1601 to 9999: file times
// begin in 1601, the calendar of TDateTime ends in 9999) or a time of day
// outside 00:00:00.000 to 23:59:59.999.
bool SystemTimeToFileTime(const TSystemTime& St, TFileTime& Ft);
// False for a negative file time.
bool FileTimeToSystemTime(TFileTime Ft, TSystemTime& St);

// -1, 0 or 1 as A is earlier than, equal to or later than B.
int32_t CompareFileTime(TFileTime A, TFileTime B);

// The packed DOS date (high 16 bits) and time (low 16 bits); false when the
// time lies outside 1980-01-01 to 2107-12-31. Seconds are truncated to even.
bool FileTimeToDosDateTime(TFileTime Ft, uint16_t& FatDate, uint16_t& FatTime);

}  // namespace qvx
