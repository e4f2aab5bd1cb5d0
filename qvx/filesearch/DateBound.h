// TQVXKTDateTime: one date-and-time bound of the file search's date filters,
// edited (and stored with a form) as six calendar fields.
//
// The component owns six of these (CreatedAfter ... ModifiedBefore). The
// value is a TDateTime; Day, Month, Year, Hour, Minute and Second read and
// write one calendar field each. Milliseconds are held in the value but
// have no field of their own.
//
// Fields are set one at a time and nothing is clamped: a field that makes an
// impossible date or time (31 February, hour 24, year 10000) raises the
// framework's EConvertError and leaves the value as it was. The order of
// setting therefore matters: on 31 January, Month = 2 fails while Day = 28
// first succeeds. Changing a date field drops the milliseconds; changing a
// time field keeps them.
//
// A bound takes effect only with a value after 30 December 1899 00:00
// (TDateTime 0): the search takes one at or before it (or NaN) for no
// bound at all, whatever CheckDates says (QVXKTDateBoundInForce).
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cstdint>

#include <qvx/platform/DateTime.h>
#include <qvx/platform/Persistent.h>

namespace qvx {

// Whether the search applies a date bound of Value (see above).
constexpr bool QVXKTDateBoundInForce(TDateTime Value) { return Value > 0; }

class TQVXKTDateTime : public TPersistent {
public:
  // 1 January 1990 00:00:00, the value of a new bound and the default of the
  // stored fields (Day 1, Month 1, Year 1990, Hour, Minute, Second 0).
  static constexpr TDateTime DefaultValue = 32874.0;
  static constexpr uint16_t DefaultWords[6] = {1, 1, 1990, 0, 0, 0};

  TQVXKTDateTime() = default;
  std::string ClassName() const override { return "TQVXKTDateTime"; }
  const TPropertyList& PublishedProperties() const override;

  TDateTime DateTime() const { return FValue; }
  // Stores Value if it differs. A value outside the calendar is kept as it
  // is; its fields then read 0 and only a whole new value replaces it.
  void SetDateTime(TDateTime Value);
  // The calendar date of Value, keeping the time of day.
  void SetDate(TDateTime Value);
  // The time of day of Value, keeping the calendar date.
  void SetTime(TDateTime Value);

  // 0 day, 1 month, 2 year, 3 hour, 4 minute, 5 second; 0 for other indexes.
  uint16_t GetWord(int32_t Index) const;
  // Replaces one field (see above); other indexes do nothing.
  void SetWord(int32_t Index, uint16_t Value);

  uint16_t Day() const { return GetWord(0); }
  void SetDay(uint16_t V) { SetWord(0, V); }
  uint16_t Month() const { return GetWord(1); }
  void SetMonth(uint16_t V) { SetWord(1, V); }
  uint16_t Year() const { return GetWord(2); }
  void SetYear(uint16_t V) { SetWord(2, V); }
  uint16_t Hour() const { return GetWord(3); }
  void SetHour(uint16_t V) { SetWord(3, V); }
  uint16_t Minute() const { return GetWord(4); }
  void SetMinute(uint16_t V) { SetWord(4, V); }
  uint16_t Second() const { return GetWord(5); }
  void SetSecond(uint16_t V) { SetWord(5, V); }

  // From another TQVXKTDateTime: its value. Anything else, nullptr
  // included, raises the framework's assignment error.
  void Assign(const TPersistent* Source) override;

private:
  TDateTime FValue = DefaultValue;
};

}  // namespace qvx
