/*
 * Turns values into tagged bytes and back, with the stream's position as the only state that
 * moves. The writer picks the shortest integer form and the short or long string form by size, and
 * the reader accepts whichever was chosen. Typed reads that meet a wrong tag put the position back
 * on it before they raise, so the error names the tag's offset and the value can still be read as
 * something else. Lists and sets carry no total length; their ends are found by walking the items.
 */
#include <qvx/platform/Filer.h>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Extended.h>
#include <qvx/platform/Stream.h>

namespace qvx {

namespace {

// Shifts rather than copying memory, so the byte order does not depend on the host. A negative
// value is sign-extended first and its low bytes kept: -2 as int16_t becomes FE FF.
template <typename T>
void PutLE(TWriter& W, T Value) {
  uint8_t B[sizeof(T)];
  for (size_t I = 0; I < sizeof(T); ++I) B[I] = static_cast<uint8_t>(static_cast<uint64_t>(Value) >> (8 * I));
  W.Write(B, sizeof B);
}

// The final cast to T restores the sign: FE FF gives 0xFFFE, which is -2 as int16_t.
template <typename T>
T GetLE(TReader& R) {
  uint8_t B[sizeof(T)];
  R.Read(B, sizeof B);
  uint64_t V = 0;
  for (size_t I = 0; I < sizeof(T); ++I) V |= static_cast<uint64_t>(B[I]) << (8 * I);
  return static_cast<T>(V);
}

}  // namespace

void TWriter::Write(const void* Buffer, int64_t Count) { FStream.WriteBuffer(Buffer, Count); }

void TWriter::WriteValue(TValueType Value) {
  uint8_t Tag = static_cast<uint8_t>(Value);
  Write(&Tag, 1);
}

void TWriter::WriteInteger(int32_t Value) {
  // 127 takes one data byte, 128 takes two and 40000 takes four.
  if (Value >= -128 && Value <= 127) {
    WriteValue(TValueType::vaInt8);
    PutLE<int8_t>(*this, static_cast<int8_t>(Value));
  } else if (Value >= -32768 && Value <= 32767) {
    WriteValue(TValueType::vaInt16);
    PutLE<int16_t>(*this, static_cast<int16_t>(Value));
  } else {
    WriteValue(TValueType::vaInt32);
    PutLE<int32_t>(*this, Value);
  }
}

void TWriter::WriteInteger(int64_t Value) {
  // A small 64-bit value is stored just as a 32-bit one, which is why ReadInt64 must accept the
  // shorter forms too.
  if (Value >= INT32_MIN && Value <= INT32_MAX) {
    WriteInteger(static_cast<int32_t>(Value));
    return;
  }
  WriteValue(TValueType::vaInt64);
  PutLE<int64_t>(*this, Value);
}

void TWriter::WriteFloat(long double Value) {
  WriteValue(TValueType::vaExtended);
  TExtended80 B = EncodeExtended(Value);
  Write(B.data(), static_cast<int64_t>(B.size()));
}

void TWriter::WriteString(const std::string& Value) {
  if (Value.size() <= 255) {
    WriteValue(TValueType::vaString);
    uint8_t Len = static_cast<uint8_t>(Value.size());
    Write(&Len, 1);
  } else {
    WriteValue(TValueType::vaLString);
    PutLE<int32_t>(*this, static_cast<int32_t>(Value.size()));
  }
  Write(Value.data(), static_cast<int64_t>(Value.size()));
}

void TWriter::WriteIdent(const std::string& Ident) {
  // The comparison is exact, so "true" in lower case goes out as an ordinary identifier.
  if (Ident == "False") {
    WriteValue(TValueType::vaFalse);
    return;
  }
  if (Ident == "True") {
    WriteValue(TValueType::vaTrue);
    return;
  }
  if (Ident == "nil") {
    WriteValue(TValueType::vaNil);
    return;
  }
  if (Ident == "Null") {
    WriteValue(TValueType::vaNull);
    return;
  }
  // Checked before the tag is written; the same check in WriteStr would come too late and leave a
  // lone tag in the stream.
  if (Ident.size() > 255) throw EWriteError("Name too long for a form: '" + Ident.substr(0, 40) + "...'");
  WriteValue(TValueType::vaIdent);
  WriteStr(Ident);
}

void TWriter::WriteStr(const std::string& Value) {
  if (Value.size() > 255) throw EWriteError("Name too long for a form: '" + Value.substr(0, 40) + "...'");
  uint8_t Len = static_cast<uint8_t>(Value.size());
  Write(&Len, 1);
  Write(Value.data(), Len);
}

void TWriter::WriteSet(const std::vector<std::string>& Members) {
  // All names are checked before the first byte goes out, so a bad one leaves the stream
  // untouched. An empty name is refused because its zero length would read as the end of the set.
  for (const std::string& M : Members)
    if (M.empty() || M.size() > 255) throw EWriteError("Invalid set member name '" + M + "'");
  WriteValue(TValueType::vaSet);
  for (const std::string& M : Members) WriteStr(M);
  WriteStr("");
}

void TWriter::WriteSignature() { Write("TPF0", 4); }

// Reports the position at the moment of the call, so callers that want the tag's offset must
// rewind first.
void TReader::Error(const std::string& What) { throw EReadError(What + " at offset " + std::to_string(Position())); }

int64_t TReader::Position() { return FStream.Position(); }

// The position may lie beyond the end after a seek; that counts as nothing left, not as a negative
// number.
int64_t TReader::Remaining() {
  int64_t Left = FStream.Size() - FStream.Position();
  return Left > 0 ? Left : 0;
}

void TReader::Read(void* Buffer, int64_t Count) {
  if (Count == 0) return;
  if (FStream.Read(Buffer, Count) != Count) Error("Stream read error");
}

TValueType TReader::ReadValue() {
  uint8_t Tag;
  Read(&Tag, 1);
  return static_cast<TValueType>(Tag);
}

// Needs a stream that can step back one byte. At the end of the stream ReadValue raises, so a loop
// on EndOfList over a list cut short ends with an error.
TValueType TReader::NextValue() {
  TValueType V = ReadValue();
  FStream.Seek(-1, TSeekOrigin::soCurrent);
  return V;
}

bool TReader::EndOfList() { return NextValue() == TValueType::vaNull; }

void TReader::CheckValue(TValueType Expected) {
  int64_t At = Position();
  if (ReadValue() != Expected) {
    FStream.SetPosition(At);
    Error("Invalid property value");
  }
}

int32_t TReader::ReadInteger() {
  int64_t At = Position();
  switch (ReadValue()) {
    case TValueType::vaInt8: return GetLE<int8_t>(*this);
    case TValueType::vaInt16: return GetLE<int16_t>(*this);
    case TValueType::vaInt32: return GetLE<int32_t>(*this);
    // Error never returns, so no value is needed after it.
    default: FStream.SetPosition(At); Error("Invalid property value");
  }
}

int64_t TReader::ReadInt64() {
  // Peeks instead of reading, because ReadInteger must find the tag of a shorter form still in
  // place.
  if (NextValue() == TValueType::vaInt64) {
    ReadValue();
    return GetLE<int64_t>(*this);
  }
  return ReadInteger();
}

long double TReader::ReadFloat() {
  int64_t At = Position();
  TValueType V = ReadValue();
  if (V == TValueType::vaExtended) {
    TExtended80 B;
    Read(B.data(), static_cast<int64_t>(B.size()));
    return DecodeExtended(B);
  }
  // A whole number is accepted as a float, and ReadInteger needs its tag again: 3 stored as vaInt8
  // reads as 3.0. The 64-bit form is refused.
  FStream.SetPosition(At);
  if (V == TValueType::vaInt8 || V == TValueType::vaInt16 || V == TValueType::vaInt32) return ReadInteger();
  Error("Invalid property value");
}

// Callers have already consumed the length field, so Remaining covers only the text and what
// follows it. A length of 10 with 4 bytes left raises, as does a negative one from the 32-bit
// form.
std::string TReader::ReadCounted(int64_t Length) {
  if (Length < 0 || Length > Remaining())
    Error("Stream read error: string length " + std::to_string(Length) + " beyond the end of the stream");
  std::string S(static_cast<size_t>(Length), '\0');
  Read(S.data(), Length);
  return S;
}

std::string TReader::ReadString() {
  int64_t At = Position();
  switch (ReadValue()) {
    case TValueType::vaString: return ReadCounted(GetLE<uint8_t>(*this));
    case TValueType::vaLString: return ReadCounted(GetLE<int32_t>(*this));
    default: FStream.SetPosition(At); Error("Invalid property value");
  }
}

std::string TReader::ReadIdent() {
  int64_t At = Position();
  switch (ReadValue()) {
    case TValueType::vaIdent: return ReadCounted(GetLE<uint8_t>(*this));
    case TValueType::vaFalse: return "False";
    case TValueType::vaTrue: return "True";
    case TValueType::vaNil: return "nil";
    case TValueType::vaNull: return "Null";
    default: FStream.SetPosition(At); Error("Invalid property value");
  }
}

bool TReader::ReadBoolean() {
  int64_t At = Position();
  TValueType V = ReadValue();
  if (V == TValueType::vaTrue) return true;
  if (V == TValueType::vaFalse) return false;
  FStream.SetPosition(At);
  Error("Invalid property value");
}

std::string TReader::ReadStr() { return ReadCounted(GetLE<uint8_t>(*this)); }

std::vector<std::string> TReader::ReadSet() {
  CheckValue(TValueType::vaSet);
  std::vector<std::string> Members;
  // Every member costs at least two bytes, so a damaged set ends with the
  // stream instead of growing without bound.
  while (true) {
    std::string M = ReadStr();
    if (M.empty()) break;
    Members.push_back(std::move(M));
  }
  return Members;
}

void TReader::ReadSignature() {
  int64_t At = Position();
  char Sig[4] = {};
  // Tested before reading, so that a stream too short for a signature gets the format error rather
  // than a plain read error.
  if (Remaining() < 4) Error("Invalid stream format: no form signature");
  Read(Sig, 4);
  if (std::string(Sig, 4) != "TPF0") {
    FStream.SetPosition(At);
    Error("Invalid stream format: no form signature");
  }
}

void TReader::SkipValue(int Depth) {
  if (Depth > 256) Error("Lists nested too deeply");
  // A seek reads nothing and so cannot be relied on to notice missing bytes; the check takes the
  // place of the error a short Read would raise.
  auto Skip = [this](int64_t N) {
    if (N < 0 || N > Remaining()) Error("Stream read error");
    FStream.Seek(N, TSeekOrigin::soCurrent);
  };
  switch (ReadValue()) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil: break;
    // Each item is skipped one level deeper. EndOfList only peeks, so the end tag still has to be
    // consumed after the loop.
    case TValueType::vaList:
      while (!EndOfList()) SkipValue(Depth + 1);
      ReadListEnd();
      break;
    case TValueType::vaInt8: Skip(1); break;
    case TValueType::vaInt16: Skip(2); break;
    case TValueType::vaInt32:
    case TValueType::vaSingle: Skip(4); break;
    case TValueType::vaInt64:
    case TValueType::vaCurrency:
    case TValueType::vaDate:
    case TValueType::vaDouble: Skip(8); break;
    case TValueType::vaExtended: Skip(10); break;
    case TValueType::vaString:
    case TValueType::vaIdent: Skip(GetLE<uint8_t>(*this)); break;
    case TValueType::vaLString:
    case TValueType::vaBinary:
    case TValueType::vaUTF8String: Skip(GetLE<int32_t>(*this)); break;
    // The length counts units of two bytes. It is widened before doubling, so 2147483647 gives
    // 4294967294 instead of overflowing.
    case TValueType::vaWString: Skip(2 * static_cast<int64_t>(GetLE<int32_t>(*this))); break;
    case TValueType::vaSet:
      // Steps from name to name until the zero length byte that WriteSet puts last.
      while (true) {
        uint8_t Len = GetLE<uint8_t>(*this);
        if (Len == 0) break;
        Skip(Len);
      }
      break;
    // Without a known size for the tag there is no telling where the next value starts;
    // vaCollection ends here too.
    default: Error("Invalid property value");
  }
}

}  // namespace qvx
