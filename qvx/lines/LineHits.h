// The hits of a found file as its lines report them: where each begins,
// how many bytes it covers, which term of the search's detail made it, and
// once its line is known, the line (from 1; lines end at a line feed) and
// the byte column (from 1) it begins in.
//
// Which hits count: a term's hits count toward the lines shown unless the
// term stands under NOT (an odd number of them, QVXKTCountedTerms), so
// "a AND NOT b" shows the lines of a and never those of b. The detail of a
// search lists the terms in the order of the code, one item a term.
//
// MatchingLines.h takes these hits to find the lines that hold them;
// QVXKTLocateHits places them on their own, for a caller that wants every
// hit's line and column (and its bytes) without the lines themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/platform/Stream.h>

namespace qvx {

struct TQVXKTLineHit {
  int64_t Offset = 0;
  int64_t Length = 0;
  size_t Term = 0;     // its term's item in the detail
  int64_t Line = 0;    // 0 until placed
  int64_t Column = 0;  // 0 until placed
};

// The hits of the counted terms, sorted by offset (the longer first where
// two begin together), each as long as the detail's Length says (under
// case folding not always the term's length: "k" finds the three bytes of
// U+212A); where that is 0, a plain term's hit is as long as the term, a
// wildcard term's as its match text. When Detail does not have one item a
// term of Counted (an empty Counted, say), every hit counts.
std::vector<TQVXKTLineHit> QVXKTCountedHits(const TQVXRefineDetail& Detail, const std::vector<bool>& Counted);

// A hit placed with its bytes as the stream holds them, not as the search
// compared them.
struct TQVXKTLocatedHit {
  TQVXKTLineHit Hit;
  std::string Text;
  // With the lines asked for: the line the hit begins in, without its line
  // feed and the carriage return before it, whole up to QVXKTMaxShownLine
  // bytes (MatchingLines.h), else that many around the hit (in UTF-8 text
  // between characters), from the byte column LineColumn (from 1).
  std::string Line;
  int64_t LineColumn = 1;
};

// Reads Stream once from its start and places every hit of Hits (sorted by
// offset), with Lines each with its line (read again for each line that
// holds hits, a few KiB at most); a hit that runs past the end of the stream keeps the bytes
// there are, one that begins past it line 1, column 1. Raises what the
// stream raises on a read error.
std::vector<TQVXKTLocatedHit> QVXKTLocateHits(TStream& Stream, const std::vector<TQVXKTLineHit>& Hits,
                                              bool Lines = false);

}  // namespace qvx
