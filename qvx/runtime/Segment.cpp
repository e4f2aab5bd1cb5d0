/*
 * Keeps the values in a vector sized to the capacity, with a separate count of the slots in use.
 * Appending goes through AddCode, which grows full storage, except where MoveSegment can swap
 * whole vectors. Removal resets the slots it frees, so that strings and lists release their memory
 * and a later rise of the count exposes empty values. Save and Load pass the values through the
 * filer one by one, choosing the call by kind or by tag.
 */
#include <qvx/runtime/Segment.h>

#include <utility>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Filer.h>

namespace qvx {

void TSegment::SetCapacity(int32_t N) {
  // A capacity below the count is refused, so shrinking cannot drop values; Clear therefore lowers
  // the count first.
  if (N < FCount || N > MaxCodes || N == FCapacity) return;
  if (N == 0) {
    // Swapping with a temporary frees the memory, which resizing to zero would keep allocated.
    std::vector<TCodeValue>().swap(FCodes);
  } else {
    FCodes.resize(static_cast<size_t>(N));  // new slots are empty
    if (N < FCapacity) FCodes.shrink_to_fit();
  }
  FCapacity = N;
}

void TSegment::SetCount(int32_t N) {
  if (N < 0 || N > MaxCodes) return;
  if (N > FCapacity) SetCapacity(N);
  // Runs only when the count falls; when it rises, the slots it takes in are already empty.
  for (int32_t I = N; I < FCount; ++I) FCodes[static_cast<size_t>(I)] = TCodeValue();
  FCount = N;
}

void TSegment::Grow() {
  int32_t C = FCapacity;
  // From zero the capacity runs 8, 16, 24, 56, 88, 120, 152, 190: steps of 8, then 32, then a
  // quarter.
  int32_t D = C > 128 ? C / 4 : (C > 16 ? 32 : 8);
  // Clamped because SetCapacity ignores a request above MaxCodes, which would stop growth short of
  // the limit.
  int32_t N = C > MaxCodes - D ? MaxCodes : C + D;
  SetCapacity(N);
}

// The pointer reaches into the vector, so a change of capacity leaves it dangling.
const TCodeValue* TSegment::CodeAt(int32_t Index) const {
  if (Index < 0 || Index >= FCount) return nullptr;
  return &FCodes[static_cast<size_t>(Index)];
}

TCodeValue TSegment::GetCode(int32_t Index) const {
  const TCodeValue* V = CodeAt(Index);
  return V != nullptr ? *V : TCodeValue();
}

void TSegment::SetCode(int32_t Index, const TCodeValue& Value) {
  if (Index < 0 || Index >= FCount) return;
  FCodes[static_cast<size_t>(Index)] = Value;
}

void TSegment::Clear() {
  SetCount(0);
  SetCapacity(0);
}

void TSegment::AddCode(const TCodeValue& Value) { AddCode(TCodeValue(Value)); }

void TSegment::AddCode(TCodeValue&& Value) {
  if (FCount == FCapacity) Grow();
  if (FCount == FCapacity) return;  // full: MaxCodes values
  FCodes[static_cast<size_t>(FCount)] = std::move(Value);
  ++FCount;
}

void TSegment::AddCodes(std::initializer_list<TCodeValue> Values) {
  for (const TCodeValue& V : Values) AddCode(V);
}

void TSegment::AddSegment(const TSegment& Other) {
  if (&Other == this) {
    // The count is taken before the loop, since every append raises it and the loop would chase
    // its own end.
    int32_t N = FCount;
    for (int32_t I = 0; I < N; ++I) AddCode(TCodeValue(FCodes[static_cast<size_t>(I)]));
    return;
  }
  for (int32_t I = 0; I < Other.FCount; ++I) AddCode(Other.FCodes[static_cast<size_t>(I)]);
}

void TSegment::MoveSegment(TSegment& Other) {
  // Moving a segment into itself must stop here, or the final Clear would wipe the values.
  if (&Other == this) return;
  if (FCount == 0 && Other.FCount > 0) {
    // Take the storage whole; the result is the same as appending.
    std::swap(FCodes, Other.FCodes);
    std::swap(FCount, Other.FCount);
    std::swap(FCapacity, Other.FCapacity);
    // After the swap Other holds this segment's former spare slots, which are released here.
    Other.Clear();
    return;
  }
  for (int32_t I = 0; I < Other.FCount; ++I) AddCode(std::move(Other.FCodes[static_cast<size_t>(I)]));
  Other.Clear();
}

TCodeValue TSegment::Pop() {
  if (FCount == 0) return TCodeValue();
  TCodeValue V = std::move(FCodes[static_cast<size_t>(FCount - 1)]);
  // A moved-from variant keeps its kind, so the slot is emptied explicitly.
  FCodes[static_cast<size_t>(FCount - 1)] = TCodeValue();
  --FCount;
  return V;
}

void TSegment::Delete(int32_t Index) {
  if (Index < 0 || Index >= FCount) return;
  for (int32_t I = Index; I < FCount - 1; ++I)
    FCodes[static_cast<size_t>(I)] = std::move(FCodes[static_cast<size_t>(I + 1)]);
  // Deleting index 1 of A, B, C moves C down and then empties slot 2.
  FCodes[static_cast<size_t>(FCount - 1)] = TCodeValue();
  --FCount;
}

int32_t TSegment::ParamsCount() const {
  // Searches backwards, so the last marker counts: marker, 7, 9 gives 2, a marker at the end gives
  // 0, and no marker gives -1.
  for (int32_t I = FCount - 1; I >= 0; --I) {
    const TCodeValue& V = FCodes[static_cast<size_t>(I)];
    if (CodeKind(V) == TCodeKind::ckInteger && std::get<int32_t>(V) == QVX_PARAM_MARKER) return FCount - I - 1;
  }
  return -1;
}

TCodeValue TSegment::GetParam(int32_t I, const TCodeValue& Default) const {
  int32_t N = ParamsCount();
  // Parameters count from 1 after the marker. With marker, 7, 9, parameter 1 is at index 3 - 1 -
  // (2 - 1) = 1, the 7. The test also turns away the -1 of a missing marker.
  if (N >= I && I > 0) return GetCode(FCount - 1 - (N - I));
  return Default;
}

bool TSegment::Save(TWriter& Writer) const {
  try {
    Writer.WriteListBegin();
    for (int32_t I = 0; I < FCount; ++I) {
      const TCodeValue& V = FCodes[static_cast<size_t>(I)];
      switch (CodeKind(V)) {
        case TCodeKind::ckInteger: Writer.WriteInteger(std::get<int32_t>(V)); break;
        case TCodeKind::ckFloat: Writer.WriteFloat(static_cast<long double>(std::get<double>(V))); break;
        case TCodeKind::ckString: Writer.WriteString(std::get<std::string>(V)); break;
        default: return false;  // empty values and position lists have no streamed form
      }
    }
    Writer.WriteListEnd();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool TSegment::Load(TReader& Reader) {
  // Earlier contents go even when the read then fails.
  Clear();
  try {
    Reader.ReadListBegin();
    while (!Reader.EndOfList()) {
      switch (Reader.NextValue()) {
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32: AddCode(TCodeValue(Reader.ReadInteger())); break;
        case TValueType::vaExtended: AddCode(TCodeValue(static_cast<double>(Reader.ReadFloat()))); break;
        case TValueType::vaString:
        case TValueType::vaLString: AddCode(TCodeValue(Reader.ReadString())); break;
        default: return false;  // a tag this list cannot hold
      }
      if (FCount == MaxCodes) return false;
    }
    Reader.ReadListEnd();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace qvx
