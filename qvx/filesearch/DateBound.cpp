#include <qvx/filesearch/DateBound.h>

namespace qvx {

void TQVXKTDateTime::SetDateTime(TDateTime Value) {
  if (Value != FValue) FValue = Value;
}

void TQVXKTDateTime::SetDate(TDateTime Value) { SetDateTime(ReplaceDate(FValue, Value)); }

void TQVXKTDateTime::SetTime(TDateTime Value) { SetDateTime(ReplaceTime(FValue, Value)); }

uint16_t TQVXKTDateTime::GetWord(int32_t Index) const {
  uint16_t F[7];
  DecodeDateTime(FValue, F[2], F[1], F[0], F[3], F[4], F[5], F[6]);
  return Index >= 0 && Index <= 5 ? F[Index] : 0;
}

void TQVXKTDateTime::SetWord(int32_t Index, uint16_t Value) {
  if (Index < 0 || Index > 5) return;
  // F: day, month, year, hour, minute, second, millisecond.
  uint16_t F[7];
  DecodeDateTime(FValue, F[2], F[1], F[0], F[3], F[4], F[5], F[6]);
  if (F[Index] == Value) return;
  F[Index] = Value;
  if (Index <= 2) F[6] = 0;
  // One encoding of the whole value: it raises before anything is stored,
  // and it keeps the time of day running forward on dates before 1900,
  // where adding a fraction to a negative day count would run backward.
  FValue = EncodeDateTime(F[2], F[1], F[0], F[3], F[4], F[5], F[6]);
}

void TQVXKTDateTime::Assign(const TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TQVXKTDateTime*>(Source)) {
    FValue = Other->FValue;
    return;
  }
  TPersistent::Assign(Source);
}

}  // namespace qvx
