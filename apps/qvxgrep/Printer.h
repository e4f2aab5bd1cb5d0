// qvxgrep's printer: turns answers and found entries into the exact output
// shapes of the command-line contract. It formats only; the callers write
// the text out.
//
// The library's texts are single bytes. JSON has to be UTF-8, so a JSON
// string passes valid UTF-8 sequences through unchanged, escapes control
// characters, '"' and '\', and writes every other byte as \u00XX, the
// character that byte stands for in Latin-1.
#pragma once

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
enum class EntryField { Dir, Name, Attr, Size, Created, Accessed, Modified };

// "dir", "name", "attr", "size", "created", "accessed", "modified".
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

// One found entry, followed by a line feed: its path (the directory walked
// and the name, as found) without Fields and Json; with Fields, those
// fields separated by tabs; with Json, one JSON object of those fields.
// Names are written as found, byte for byte, except inside JSON strings.
std::string FormatEntry(const qvx::TQVXKTFileRecord& Rec, const std::vector<EntryField>& Fields, bool Json);

}  // namespace qvxgrep
