/*
 * Builds output text in memory from search answers and file records and returns it as strings.
 * JsonString does the escaping; JsonText chooses between it and Base64 by whether the bytes are
 * UTF-8. Entry fields hang on one table indexed by the enum, which serves the names, the reverse
 * lookup and the results a search must fill. Both date forms pass through DateFields, so they
 * agree on what counts as no date. The functions share no changeable state.
 */
#include "Printer.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <type_traits>
#include <variant>

#include <qvx/platform/Utf8.h>

namespace qvxgrep {

namespace {

const char Hex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& Out, unsigned Code) {
  Out += "\\u00";
  Out += Hex[(Code >> 4) & 0xF];
  Out += Hex[Code & 0xF];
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
          // Without a precision, to_chars gives the shortest digits that read back as the same
          // double, whatever the locale. On an error the range is empty and nothing is appended.
          auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, V);
          Out.append(Buffer, Error == std::errc() ? End : Buffer);
        } else if constexpr (std::is_same_v<T, std::string>) {
          Out += JsonString(V);
        } else {
          Out += '[';
          // Both bounds are inclusive and Low need not be 0, so the comma test compares with Low.
          // A list whose High is below Low gives [].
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
          // JSON itself demands the escape only below 0x20; DEL is escaped as well, since it is a
          // control character too.
          if (C < 0x20 || C == 0x7F)
            AppendUnicodeEscape(Out, C);
          else
            Out += static_cast<char>(C);
      }
      ++I;
      continue;
    }
    const qvx::TQVXKTUtf8Char Char = qvx::QVXKTDecodeUtf8(Bytes, I);
    const size_t Length = static_cast<size_t>(Char.Length);
    if (!Char.Valid)
      AppendUnicodeEscape(Out, C);  // a lone byte: its Latin-1 reading
    else if (Char.Code <= 0x9F)
      AppendUnicodeEscape(Out, Char.Code);  // a C1 control character, spelt in UTF-8
    else
      Out.append(Bytes.substr(I, Length));
    I += Length;
  }
  Out += '"';
  return Out;
}

bool IsUtf8(std::string_view Bytes) { return qvx::QVXKTIsValidUtf8(Bytes); }

std::string Base64(std::string_view Bytes) {
  static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out;
  // Four digits for every three bytes begun: 4 bytes need (4 + 2) / 3 * 4 = 8.
  Out.reserve((Bytes.size() + 2) / 3 * 4);
  for (size_t I = 0; I < Bytes.size(); I += 3) {
    const size_t Left = Bytes.size() - I;
    // Up to three bytes are packed into 24 bits from the top, and missing ones stay zero. The
    // single byte 0x4D gives 0x4D0000, whose first two six-bit parts are 19 and 16, so the result
    // is TQ==.
    uint32_t Group = static_cast<uint32_t>(static_cast<unsigned char>(Bytes[I])) << 16;
    if (Left > 1) Group |= static_cast<uint32_t>(static_cast<unsigned char>(Bytes[I + 1])) << 8;
    if (Left > 2) Group |= static_cast<unsigned char>(Bytes[I + 2]);
    Out += Digits[(Group >> 18) & 63];
    Out += Digits[(Group >> 12) & 63];
    Out += Left > 1 ? Digits[(Group >> 6) & 63] : '=';
    Out += Left > 2 ? Digits[Group & 63] : '=';
  }
  return Out;
}

std::string JsonText(std::string_view Bytes) {
  return IsUtf8(Bytes) ? JsonString(Bytes) : "{\"bytes\":\"" + Base64(Bytes) + "\"}";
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

// InfoOf indexes this table by the enum's value, so its rows must stay in the order of EntryField.
// Encoding has no result of its own and names srsFilename, which EntryResults asks for anyway.
constexpr FieldInfo Fields[] = {
    {EntryField::Dir, "dir", qvx::srsDir},
    {EntryField::Name, "name", qvx::srsFilename},
    {EntryField::Attr, "attr", qvx::srsAttr},
    {EntryField::Size, "size", qvx::srsSize},
    {EntryField::Created, "created", qvx::srsCreateDate},
    {EntryField::Accessed, "accessed", qvx::srsLastAccessDate},
    {EntryField::Modified, "modified", qvx::srsLastModifiedDate},
    {EntryField::Encoding, "encoding", qvx::srsFilename},
};

const FieldInfo& InfoOf(EntryField Field) { return Fields[static_cast<size_t>(Field)]; }

// Meant for the three date fields only: any field other than Created and Accessed yields the
// modification date.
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
    case EntryField::Dir: return Json ? JsonText(Rec.Dir) : Rec.Dir;
    case EntryField::Name: return Json ? JsonText(Rec.FileName) : Rec.FileName;
    case EntryField::Attr: return Json ? JsonText(Rec.AttributeText) : Rec.AttributeText;
    case EntryField::Size: return std::to_string(Rec.Size);
    case EntryField::Encoding: return Json ? JsonText(Rec.Encoding) : Rec.Encoding;
    // Every field is named here (no default), so that a field added to
    // EntryField and the table above is a warning until it is written.
    case EntryField::Created:
    case EntryField::Accessed:
    case EntryField::Modified: return Json ? FormatJsonDate(DateOf(Rec, Field)) : FormatDate(DateOf(Rec, Field));
  }
  // Reached only with a value that is none of the enumerators.
  return {};
}

// The calendar fields of a record's date; false for "no date" (0) and for
// a value outside the calendar.
bool DateFields(qvx::TDateTime Value, std::tm& Fields, uint16_t& MSec) {
  if (Value == 0) return false;
  uint16_t Y, Mo, D, H, Mi, S;
  qvx::DecodeDateTime(Value, Y, Mo, D, H, Mi, S, MSec);
  // Year 0 marks a value the calendar cannot express. Fields is not filled in on either false
  // return, so callers read it only after true.
  if (Y == 0) return false;
  Fields = std::tm{};
  Fields.tm_year = Y - 1900;
  Fields.tm_mon = Mo - 1;
  Fields.tm_mday = D;
  Fields.tm_hour = H;
  Fields.tm_min = Mi;
  Fields.tm_sec = S;
  // Negative leaves it to mktime to work out whether summer time was in force at that date.
  Fields.tm_isdst = -1;
  return true;
}

std::string CalendarText(const std::tm& F) {
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%04d-%02d-%02dT%02d:%02d:%02d", F.tm_year + 1900, F.tm_mon + 1, F.tm_mday,
                F.tm_hour, F.tm_min, F.tm_sec);
  return Buffer;
}

// The UTC offset, in minutes, of the local time Fields (changed by mktime);
// 0 where the C library cannot place that time.
long LocalOffsetMinutes(std::tm Fields) {
  // Fields is a copy, so what mktime normalises does not reach the caller's text. Since -1 is also
  // the valid time one second before the epoch, it counts as failure only when tm_isdst is still
  // negative, that is, when mktime did not settle it.
  if (std::mktime(&Fields) == static_cast<std::time_t>(-1) && Fields.tm_isdst < 0) return 0;
  return Fields.tm_gmtoff / 60;
}

}  // namespace

std::string_view EntryFieldName(EntryField Field) { return InfoOf(Field).Name; }

std::optional<EntryField> EntryFieldNamed(std::string_view Name) {
  // The match is exact, case included.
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
  // The results are a set, so a field that repeats the directory or the name adds nothing.
  qvx::TQVXKTResults Results{qvx::srsDir, qvx::srsFilename};
  for (EntryField F : Fields) Results.Include(EntryFieldResult(F));
  return Results;
}

std::string FormatDate(qvx::TDateTime Value) {
  std::tm Fields;
  uint16_t MSec;
  return DateFields(Value, Fields, MSec) ? CalendarText(Fields) : std::string();
}

std::string FormatJsonDate(qvx::TDateTime Value) {
  std::tm Fields;
  uint16_t MSec;
  if (!DateFields(Value, Fields, MSec)) return "null";
  const long Offset = LocalOffsetMinutes(Fields);
  // The sign is written apart from the size, because an offset under an hour would lose it in the
  // division: -30 / 60 is 0. An offset of -210 gives '-', 210 / 60 = 3 and 210 % 60 = 30, hence
  // -03:30.
  const long Size = Offset < 0 ? -Offset : Offset;
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, ".%03u%c%02ld:%02ld", unsigned(MSec), Offset < 0 ? '-' : '+', Size / 60,
                Size % 60);
  return '"' + CalendarText(Fields) + Buffer + '"';
}

std::string FormatEntry(const qvx::TQVXKTFileRecord& Rec, const std::vector<EntryField>& Fields, bool Json,
                        const std::vector<EntryHit>& Hits) {
  // Only an empty field list gives the bare path; Dir and FileName are joined with nothing between
  // them, so Dir has to bring its own separator.
  if (!Json && Fields.empty()) return Rec.Dir + Rec.FileName + '\n';
  std::string Out;
  if (Json) {
    Out += "{\"path\":" + JsonText(Rec.Dir + Rec.FileName);
    for (EntryField F : Fields) {
      if (F == EntryField::Encoding && Rec.Encoding.empty()) continue;
      Out += ",\"";
      Out += EntryFieldName(F);
      Out += "\":";
      Out += FieldValue(Rec, F, true);
    }
    // Written even without hits, as an empty array, so a reader finds the key in each object.
    Out += ",\"hits\":[";
    for (size_t I = 0; I < Hits.size(); ++I) {
      const EntryHit& H = Hits[I];
      if (I > 0) Out += ',';
      Out += "{\"term\":" + JsonText(H.Term) + ",\"offset\":" + std::to_string(H.Offset) +
             ",\"line\":" + std::to_string(H.Line) + ",\"column\":" + std::to_string(H.Column) +
             ",\"text\":" + JsonText(H.Text) + ",\"line_text\":" + JsonText(H.LineText) +
             ",\"line_column\":" + std::to_string(H.LineColumn) + '}';
    }
    Out += "]}\n";
    return Out;
  }
  // An empty value, such as a missing date, still keeps its tab, so the columns after it do not
  // shift.
  for (size_t I = 0; I < Fields.size(); ++I) {
    if (I > 0) Out += '\t';
    Out += FieldValue(Rec, Fields[I], false);
  }
  Out += '\n';
  return Out;
}

}  // namespace qvxgrep
