/*
 * Converts through plain tick arithmetic and leaves the calendar to the TDateTime routines: a date
 * becomes a whole number of days since 1601, to which the time of day is added in milliseconds.
 * The DOS form is built on FileTimeToSystemTime and so shares its limits.
 */
#include <qvx/platform/FileTime.h>

#include <limits>

#include <qvx/platform/DateTime.h>

namespace qvx {

namespace {

// Days from 1 January 0001 to 1 January 1601.
constexpr int64_t kDaysTo1601 = 584388;

// Rounds down where plain division rounds toward zero: one tick before 1601 is second -1, not 0.
int64_t FloorDiv(int64_t A, int64_t B) { return A / B - ((A % B != 0) && ((A < 0) != (B < 0))); }

}  // namespace

TFileTime FileTimeFromUnix(int64_t Seconds, int64_t Nanoseconds) {
  return TFileTime{(Seconds + FileTimeEpochOffset) * FileTimeTicksPerSecond + Nanoseconds / 100};
}

TFileTime FileTimeToLocalFileTime(TFileTime Utc) {
  int64_t UnixSecs = FloorDiv(Utc.Ticks, FileTimeTicksPerSecond) - FileTimeEpochOffset;
  // Guards the cast below where time_t is narrower than 64 bits.
  if (UnixSecs < std::numeric_limits<time_t>::min() || UnixSecs > std::numeric_limits<time_t>::max()) return Utc;
  time_t T = static_cast<time_t>(UnixSecs);
  std::tm Local{};
  if (localtime_r(&T, &Local) == nullptr) return Utc;
  return TFileTime{Utc.Ticks + static_cast<int64_t>(Local.tm_gmtoff) * FileTimeTicksPerSecond};
}

bool SystemTimeToFileTime(const TSystemTime& St, TFileTime& Ft) {
  TDateTime Date;
  if (St.Year < 1601 || !TryEncodeDate(St.Year, St.Month, St.Day, Date) || St.Hour > 23 || St.Minute > 59 ||
      St.Second > 59 || St.Milliseconds > 999)
    return false;
  // Counts days from 1 January 1601, which itself gives 0.
  int64_t Days = static_cast<int64_t>(Date) + DateDelta - 1 - kDaysTo1601;
  int64_t MSec = ((Days * 24 + St.Hour) * 60 + St.Minute) * 60000 + St.Second * 1000 + St.Milliseconds;
  Ft.Ticks = MSec * FileTimeTicksPerMSec;
  return true;
}

bool FileTimeToSystemTime(TFileTime Ft, TSystemTime& St) {
  // Division and remainder of a negative count would yield negative fields, which the unsigned
  // members cannot hold.
  if (Ft.Ticks < 0) return false;
  int64_t MSec = Ft.Ticks / FileTimeTicksPerMSec;
  int64_t Days = MSec / 86400000;
  int64_t InDay = MSec % 86400000;
  // The day as a TDateTime decodes through the one calendar routine.
  TDateTime Date = static_cast<double>(Days + 1 + kDaysTo1601 - DateDelta);
  DecodeDate(Date, St.Year, St.Month, St.Day);
  if (St.Year == 0) return false;
  St.Hour = static_cast<uint16_t>(InDay / 3600000);
  St.Minute = static_cast<uint16_t>(InDay / 60000 % 60);
  St.Second = static_cast<uint16_t>(InDay / 1000 % 60);
  St.Milliseconds = static_cast<uint16_t>(InDay % 1000);
  return true;
}

int32_t CompareFileTime(TFileTime A, TFileTime B) { return A.Ticks < B.Ticks ? -1 : A.Ticks > B.Ticks ? 1 : 0; }

bool FileTimeToDosDateTime(TFileTime Ft, uint16_t& FatDate, uint16_t& FatTime) {
  TSystemTime St;
  // The year gets seven bits, so its offset from 1980 must lie in 0 to 127.
  if (!FileTimeToSystemTime(Ft, St) || St.Year < 1980 || St.Year > 2107) return false;
  FatDate = static_cast<uint16_t>((St.Year - 1980) << 9 | St.Month << 5 | St.Day);
  // Five bits are left for the seconds, hence the halving: 59 is stored as 29 and reads back as
  // 58.
  FatTime = static_cast<uint16_t>(St.Hour << 11 | St.Minute << 5 | St.Second / 2);
  return true;
}

}  // namespace qvx
