// The published properties of a date bound: its six calendar fields.
//
// The fields are deferred. A form stores only the fields that differ from
// 1 January 1990 00:00:00, in the order Day, Month, Year, ..., and applying
// them one at a time through SetWord fails where an intermediate date does
// not exist: 29 February 2024 would pass through 29 February 1990. The
// reader therefore hands the stored fields over together and the bound
// takes them in one encoding, which succeeds for every bound the writer can
// write. SetWord itself keeps its one-field-at-a-time rule.
#include <qvx/filesearch/DateBound.h>

#include <qvx/platform/DateTime.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/PublishedProperty.h>

namespace qvx {

namespace {

constexpr const char* FieldNames[6] = {"Day", "Month", "Year", "Hour", "Minute", "Second"};

int FieldIndex(const TPropertyInfo& P) {
  for (int I = 0; I < 6; ++I)
    if (P.Name == FieldNames[I]) return I;
  return -1;
}

// Applies the stored fields as SetWord would in an order where every step
// is a real date: a changed date field drops the milliseconds, changed time
// fields keep them, and nothing changes when every field already holds its
// value.
void ApplyFields(TPersistent& Object, const std::vector<TDeferredValue>& Values) {
  auto& Bound = static_cast<TQVXKTDateTime&>(Object);
  // Indexed as GetWord, then the milliseconds.
  uint16_t F[7];
  DecodeDateTime(Bound.DateTime(), F[2], F[1], F[0], F[3], F[4], F[5], F[6]);
  bool Changed = false, DateChanged = false;
  for (const TDeferredValue& V : Values) {
    const int I = FieldIndex(*V.Property);
    if (I < 0 || F[I] == V.Value) continue;
    F[I] = static_cast<uint16_t>(V.Value);
    Changed = true;
    if (I <= 2) DateChanged = true;
  }
  if (!Changed) return;
  if (DateChanged) F[6] = 0;
  Bound.SetDateTime(EncodeDateTime(F[2], F[1], F[0], F[3], F[4], F[5], F[6]));
}

}  // namespace

const TPropertyList& TQVXKTDateTime::PublishedProperties() const {
  static const TPropertyList List = [] {
    TPropertyList L;
    TPublish<TQVXKTDateTime> P(L);
    for (int I = 0; I < 6; ++I) {
      // A value outside the calendar reads as all fields 0, which would be
      // stored and then refused; say so while writing instead.
      P.Integer(
           FieldNames[I],
           [I](const TQVXKTDateTime& D) -> uint16_t {
             if (D.Year() == 0) throw EConvertError("the bound holds no calendar date");
             return D.GetWord(I);
           },
           [I](TQVXKTDateTime& D, uint16_t V) { D.SetWord(I, V); }, DefaultWords[I])
          .Deferred();
    }
    L.ApplyDeferred = ApplyFields;
    return L;
  }();
  return List;
}

}  // namespace qvx
