// qvxgrep's printer: turns answers into the exact output shapes of the
// command-line contract. It formats only; main writes the text out.
//
// The library's texts are single bytes. JSON has to be UTF-8, so a JSON
// string passes valid UTF-8 sequences through unchanged, escapes control
// characters, '"' and '\', and writes every other byte as \u00XX, the
// character that byte stands for in Latin-1.
#pragma once

#include <string>
#include <string_view>

#include <qvx/engine/QVXBaseRefine.h>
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

}  // namespace qvxgrep
