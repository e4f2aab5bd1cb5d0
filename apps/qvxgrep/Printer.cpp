#include "Printer.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>

namespace qvxgrep {

namespace {

const char Hex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& Out, unsigned Code) {
  Out += "\\u00";
  Out += Hex[(Code >> 4) & 0xF];
  Out += Hex[Code & 0xF];
}

bool IsContinuation(unsigned char C) { return (C & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of S (2 to 4),
// or 0. Overlong forms, surrogates and code points beyond U+10FFFF are not
// well formed.
size_t Utf8SequenceLength(std::string_view S, unsigned& CodePoint) {
  const auto B0 = static_cast<unsigned char>(S[0]);
  size_t Length;
  unsigned char Low = 0x80, High = 0xBF;  // the allowed range of the second byte
  if (B0 >= 0xC2 && B0 <= 0xDF) {
    Length = 2;
  } else if (B0 >= 0xE0 && B0 <= 0xEF) {
    Length = 3;
    if (B0 == 0xE0) Low = 0xA0;
    if (B0 == 0xED) High = 0x9F;
  } else if (B0 >= 0xF0 && B0 <= 0xF4) {
    Length = 4;
    if (B0 == 0xF0) Low = 0x90;
    if (B0 == 0xF4) High = 0x8F;
  } else {
    return 0;
  }
  if (S.size() < Length) return 0;
  const auto B1 = static_cast<unsigned char>(S[1]);
  if (B1 < Low || B1 > High) return 0;
  for (size_t I = 2; I < Length; ++I)
    if (!IsContinuation(static_cast<unsigned char>(S[I]))) return 0;
  CodePoint = B0 & (0xFF >> (Length + 1));
  for (size_t I = 1; I < Length; ++I) CodePoint = (CodePoint << 6) | (static_cast<unsigned char>(S[I]) & 0x3F);
  return Length;
}

void AppendCodeValue(std::string& Out, const qvx::TCodeValue& Value) {
  std::visit(
      [&Out](const auto& V) {
        using T = std::decay_t<decltype(V)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          Out += "null";
        } else if constexpr (std::is_same_v<T, int32_t>) {
          Out += std::to_string(V);
        } else if constexpr (std::is_same_v<T, double>) {
          char Buffer[64];
          auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, V);
          Out.append(Buffer, Error == std::errc() ? End : Buffer);
        } else if constexpr (std::is_same_v<T, std::string>) {
          Out += JsonString(V);
        } else {
          Out += '[';
          for (int32_t I = V.Low(); I <= V.High(); ++I) {
            if (I > V.Low()) Out += ',';
            Out += std::to_string(V[I]);
          }
          Out += ']';
        }
      },
      Value);
}

}  // namespace

std::string JsonString(std::string_view Bytes) {
  std::string Out;
  Out.reserve(Bytes.size() + 2);
  Out += '"';
  for (size_t I = 0; I < Bytes.size();) {
    const auto C = static_cast<unsigned char>(Bytes[I]);
    if (C < 0x80) {
      switch (C) {
        case '"': Out += "\\\""; break;
        case '\\': Out += "\\\\"; break;
        case '\b': Out += "\\b"; break;
        case '\f': Out += "\\f"; break;
        case '\n': Out += "\\n"; break;
        case '\r': Out += "\\r"; break;
        case '\t': Out += "\\t"; break;
        default:
          if (C < 0x20 || C == 0x7F)
            AppendUnicodeEscape(Out, C);
          else
            Out += static_cast<char>(C);
      }
      ++I;
      continue;
    }
    unsigned CodePoint = 0;
    size_t Length = Utf8SequenceLength(Bytes.substr(I), CodePoint);
    if (Length == 0) {
      AppendUnicodeEscape(Out, C);  // a lone byte: its Latin-1 reading
      ++I;
    } else if (CodePoint <= 0x9F) {
      AppendUnicodeEscape(Out, CodePoint);  // a C1 control character, spelt in UTF-8
      I += Length;
    } else {
      Out.append(Bytes.substr(I, Length));
      I += Length;
    }
  }
  Out += '"';
  return Out;
}

std::string FormatDetail(bool Result, const qvx::TQVXRefineDetail& Detail) {
  std::string Out = Result ? "{\"result\":true,\"detail\":[" : "{\"result\":false,\"detail\":[";
  for (size_t I = 0; I < Detail.size(); ++I) {
    if (I > 0) Out += ',';
    Out += "{\"term\":" + JsonString(Detail[I].Term) + ",\"positions\":[";
    const auto& Positions = Detail[I].Positions;
    for (size_t J = 0; J < Positions.size(); ++J) {
      if (J > 0) Out += ',';
      Out += "{\"position\":" + std::to_string(Positions[J].Position) +
             ",\"match_text\":" + JsonString(Positions[J].MatchText) + "}";
    }
    Out += "]}";
  }
  Out += "]}\n";
  return Out;
}

std::string FormatCode(const qvx::TSegment& Code) {
  std::string Out;
  for (int32_t I = 0; I < Code.Count(); ++I) {
    if (I > 0) Out += ' ';
    AppendCodeValue(Out, *Code.CodeAt(I));
  }
  Out += '\n';
  return Out;
}

namespace {

struct FieldInfo {
  EntryField Field;
  std::string_view Name;
  qvx::TQVXKTResult Result;
};

constexpr FieldInfo Fields[] = {
    {EntryField::Dir, "dir", qvx::srsDir},
    {EntryField::Name, "name", qvx::srsFilename},
    {EntryField::Attr, "attr", qvx::srsAttr},
    {EntryField::Size, "size", qvx::srsSize},
    {EntryField::Created, "created", qvx::srsCreateDate},
    {EntryField::Accessed, "accessed", qvx::srsLastAccessDate},
    {EntryField::Modified, "modified", qvx::srsLastModifiedDate},
};

const FieldInfo& InfoOf(EntryField Field) { return Fields[static_cast<size_t>(Field)]; }

qvx::TDateTime DateOf(const qvx::TQVXKTFileRecord& Rec, EntryField Field) {
  switch (Field) {
    case EntryField::Created: return Rec.CreateDate;
    case EntryField::Accessed: return Rec.LastAccessDate;
    default: return Rec.LastModifiedDate;
  }
}

// One field as text: for the tab-separated form as it is, for JSON as a
// JSON value.
std::string FieldValue(const qvx::TQVXKTFileRecord& Rec, EntryField Field, bool Json) {
  switch (Field) {
    case EntryField::Dir: return Json ? JsonString(Rec.Dir) : Rec.Dir;
    case EntryField::Name: return Json ? JsonString(Rec.FileName) : Rec.FileName;
    case EntryField::Attr: return Json ? JsonString(Rec.AttributeText) : Rec.AttributeText;
    case EntryField::Size: return std::to_string(Rec.Size);
    default: {
      std::string Date = FormatDate(DateOf(Rec, Field));
      if (!Json) return Date;
      return Date.empty() ? "null" : JsonString(Date);
    }
  }
}

}  // namespace

std::string_view EntryFieldName(EntryField Field) { return InfoOf(Field).Name; }

std::optional<EntryField> EntryFieldNamed(std::string_view Name) {
  for (const FieldInfo& I : Fields)
    if (I.Name == Name) return I.Field;
  return std::nullopt;
}

std::vector<EntryField> AllEntryFields() {
  std::vector<EntryField> All;
  for (const FieldInfo& I : Fields) All.push_back(I.Field);
  return All;
}

qvx::TQVXKTResult EntryFieldResult(EntryField Field) { return InfoOf(Field).Result; }

qvx::TQVXKTResults EntryResults(const std::vector<EntryField>& Fields) {
  qvx::TQVXKTResults Results{qvx::srsDir, qvx::srsFilename};
  for (EntryField F : Fields) Results.Include(EntryFieldResult(F));
  return Results;
}

std::string FormatDate(qvx::TDateTime Value) {
  if (Value == 0) return {};
  uint16_t Y, Mo, D, H, Mi, S, Ms;
  qvx::DecodeDateTime(Value, Y, Mo, D, H, Mi, S, Ms);
  if (Y == 0) return {};  // outside the calendar: no date either
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned(Y), unsigned(Mo), unsigned(D),
                unsigned(H), unsigned(Mi), unsigned(S));
  return Buffer;
}

std::string FormatEntry(const qvx::TQVXKTFileRecord& Rec, const std::vector<EntryField>& Fields, bool Json) {
  if (!Json && Fields.empty()) return Rec.Dir + Rec.FileName + '\n';
  std::string Out;
  if (Json) {
    Out += '{';
    for (size_t I = 0; I < Fields.size(); ++I) {
      if (I > 0) Out += ',';
      Out += '"';
      Out += EntryFieldName(Fields[I]);
      Out += "\":";
      Out += FieldValue(Rec, Fields[I], true);
    }
    Out += "}\n";
    return Out;
  }
  for (size_t I = 0; I < Fields.size(); ++I) {
    if (I > 0) Out += '\t';
    Out += FieldValue(Rec, Fields[I], false);
  }
  Out += '\n';
  return Out;
}

}  // namespace qvxgrep
