// qvxgrep's printer: turns answers and found entries into the exact output
// shapes of the command-line contract. It formats only; the callers write
// the text out.
//
// Texts are UTF-8 (qvx/platform/Utf8.h decides what is valid), but may
// hold any bytes. JSON has to be UTF-8, so a JSON string passes valid UTF-8
// sequences through unchanged, escapes control characters (C1 ones too),
// '"' and '\', and writes every other byte as \u00XX, the character that
// byte stands for in Latin-1 (--detail and --code keep this).
//
// The --json of found entries is for scripts, which must be able to reopen
// every name: a text that is valid UTF-8 is a JSON string, any other is
// {"bytes":"BASE64"}, the standard base64 of its raw bytes. Its dates carry
// milliseconds and the UTC offset local time had then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/platform/DateTime.h>
#include <qvx/runtime/Segment.h>

namespace qvxgrep {

// Bytes as a JSON string literal, quotes included.
std::string JsonString(std::string_view Bytes);

// True when Bytes is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view Bytes);
// Standard base64, padded with '='.
std::string Base64(std::string_view Bytes);
// Bytes as a JSON string when they are valid UTF-8, else as {"bytes":"BASE64"}.
std::string JsonText(std::string_view Bytes);

// {"result":R,"detail":[{"term":T,"positions":[{"position":P,"match_text":M},...]},...]}
// on one line, followed by a line feed.
std::string FormatDetail(bool Result, const qvx::TQVXRefineDetail& Detail);

// The code values separated by one blank, followed by a line feed: integers
// in decimal, strings as JSON strings. Search code holds nothing else; any
// other value is still written (floats in their shortest exact form, empty
// values as null, position lists as JSON arrays) rather than dropped.
std::string FormatCode(const qvx::TSegment& Code);

// The fields of a found entry that --fields and --json can show, in the
// order --json shows them when no list is given.
// Encoding is what the content was read as (the record's, which qvxgrep
// fills in; JSON leaves it out while it is empty).
enum class EntryField { Dir, Name, Attr, Size, Created, Accessed, Modified, Encoding };

// "dir", "name", "attr", "size", "created", "accessed", "modified", "encoding".
std::string_view EntryFieldName(EntryField Field);
std::optional<EntryField> EntryFieldNamed(std::string_view Name);
// Every field, in the order above.
std::vector<EntryField> AllEntryFields();
// The record's result that a field needs filled.
qvx::TQVXKTResult EntryFieldResult(EntryField Field);
// The results a search must fill to print Fields: the directory and the
// name always (the path is made of them), and each field's.
qvx::TQVXKTResults EntryResults(const std::vector<EntryField>& Fields);

// YYYY-MM-DDTHH:MM:SS; empty for 0, the record's "no date".
std::string FormatDate(qvx::TDateTime Value);

// YYYY-MM-DDTHH:MM:SS.mmm+HH:MM, the local time Value and the UTC offset
// local time had at that time (in the hour a change back to winter time
// repeats, the offset the C library picks); null for 0, the record's "no
// date", and for a value outside the calendar.
std::string FormatJsonDate(qvx::TDateTime Value);

// One hit of a found file: its term as the search holds it (the detail's
// term text, as written in the expression; its ASCII letters upper-cased
// unless case matters), the byte offset, the 1-based line and byte column,
// and the bytes as the file holds them.
struct EntryHit {
  std::string Term;
  int64_t Offset = 0;
  int64_t Line = 1;
  int64_t Column = 1;
  std::string Text;
  // The line it begins in, as a line is shown (4 KiB at most, around the
  // hit in a longer one), from the byte column LineColumn.
  std::string LineText;
  int64_t LineColumn = 1;
  bool operator==(const EntryHit&) const = default;
};

// One found entry, followed by a line feed: its path (the directory walked
// and the name, as found) without Fields and Json; with Fields, those
// fields separated by tabs; with Json, one JSON object: "path", those
// fields, and "hits", an array of {"term","offset","line","column","text",
// "line_text","line_column"}.
// Names are written as found, byte for byte, except in JSON (JsonText).
std::string FormatEntry(const qvx::TQVXKTFileRecord& Rec, const std::vector<EntryField>& Fields, bool Json,
                        const std::vector<EntryHit>& Hits = {});

}  // namespace qvxgrep
