// What a line search (MatchingLines.h) reports about one text, in the
// order of its lines: the lines that match, the context lines around them,
// a break before each group of lines that does not follow the line shown
// last, and the end of the text with its count of matching lines.
//
// A sink only formats: the search has decided what is shown, how much of a
// long line, and which hits lie in it; the sink decides how that looks
// (prefixes, escapes, colours, marks for a cut line). Each call but End
// answers false to stop the search, which then reads no further and calls
// nothing more; an exception a sink raises leaves the search the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <qvx/lines/LineHits.h>

namespace qvx {

// One line as shown. A line ends at a line feed, which it does not hold,
// nor the carriage return before it.
struct TQVXKTLine {
  int64_t Number = 0;  // from 1
  int64_t Start = 0;   // the offset of its first byte in the text
  int64_t Length = 0;  // its length in bytes
  // What is shown of it: all of it, or where it is longer than the bound,
  // that many bytes from From, with CutBefore and CutAfter telling which
  // ends lie inside the line.
  std::string_view Bytes;
  int64_t From = 0;  // the offset of Bytes' first byte in the text
  bool CutBefore = false;
  bool CutAfter = false;
  // The counted hits that begin in the line (placed: Line and Column set),
  // sorted by offset; they may reach past what is shown.
  std::span<const TQVXKTLineHit> Hits;
  // Only matching: each hit's bytes, whole, in the order of Hits (a hit
  // that reaches no byte of the line's own has none); Bytes is then empty.
  std::span<const std::string> Captures;
};

class TQVXKTLineSink {
public:
  virtual ~TQVXKTLineSink() = default;
  // A line the search selects: one that holds a counted hit, or with
  // per-line verdicts, one that holds.
  virtual bool Matched(const TQVXKTLine& Line) = 0;
  // A line around a matched one, shown before it or after it.
  virtual bool Context(const TQVXKTLine& Line, bool After) = 0;
  // Only where breaks are asked for: the next line shown does not follow
  // the line shown last, or is the first one shown of this text.
  virtual bool Break() = 0;
  // The text has been searched to its end (or to the last line that could
  // show anything): Matching lines were selected.
  virtual void End(int64_t Matching) = 0;
};

}  // namespace qvx
