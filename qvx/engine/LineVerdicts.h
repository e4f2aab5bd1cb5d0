// Which lines of a text satisfy a search expression on their own: the
// expression evaluated on each line alone, as if each were a text of its
// own (a line ends at a line feed, which it does not hold; a carriage
// return before it stays with the line). A text of N line feeds has N
// lines, and one more when bytes follow the last line feed.
//
// Evaluating every line would run the whole evaluation once per line. A
// line that holds no hit of any term answers as the empty text does, so
// only the lines that the search's hits cover bytes of are evaluated, each
// from a view of its bytes, and every other line takes the empty text's
// answer. The caller gives those hits: every term's, under NOT too (the
// detail of the expression that holds wherever any term does,
// QVXKTAnyTermExpression), each as long as its match. A term search that
// skips a match overlapping an earlier one (a wildcard's "?" may take a
// line feed) still covers the line of the match it skipped. The plain form, each line read and
// evaluated, lives with the tests, which check this one against it.
//
// The evaluation is the executor's with the options given (the code as
// compiled for them); one that fails (EHitLimitError, a read error) raises
// what it raises.
#pragma once

#include <cstdint>
#include <vector>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/platform/Stream.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

struct TQVXKTLineVerdicts {
  int64_t Lines = 0;             // the text's lines
  bool Others = false;           // the answer of a line that Flipped does not list
  std::vector<int64_t> Flipped;  // the numbers (from 1, ascending) of the lines that answer !Others

  bool Holds(int64_t Line) const;
  // How many lines satisfy the expression.
  int64_t Holding() const { return Others ? Lines - static_cast<int64_t>(Flipped.size()) : int64_t(Flipped.size()); }
};

struct TQVXKTLineSearch {
  const TSegment& Code;
  bool MatchCase = false;
  bool WholeWordsOnly = false;
  int32_t NearestLength = 50;
  int64_t MaxHits = QVXKTDefaultMaxHits;
  TQVXKTTextKind TextKind = TQVXKTTextKind::Utf8;
  bool WholeLinesOnly = false;

  // An executor set to these options (its DecideOnly left off), for a
  // search of Code that also wants the detail.
  void Configure(TQVXRefineExecuter& Executer) const;
};

// A hit: where it begins and how many bytes it covers.
struct TQVXKTHitSpan {
  int64_t Offset = 0;
  int64_t Length = 0;
};

// Reads Stream from its start; Hits need not be sorted.
TQVXKTLineVerdicts QVXKTLineVerdicts(const TQVXKTLineSearch& Search, TStream& Stream, std::vector<TQVXKTHitSpan> Hits);

// The answer of one text (a line) alone, from its start.
bool QVXKTLineHolds(const TQVXKTLineSearch& Search, TStream& Line);

}  // namespace qvx
