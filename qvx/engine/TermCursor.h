// The hits of one search term in a stream, one at a time and in ascending
// order, exactly as the executor (QVXBaseRefine.h) finds them for its
// lists and its detail: a plain term's every occurrence (overlapping ones
// too) that, with whole words, stands as a word; a wildcard term's matches
// as the wildcard processor gives them. The term is as it stands in
// compiled code (upper-cased there where match case is off); a literal
// term (QVX_OP_LITERAL) is a plain term whatever its text holds; a regular
// expression (QVX_OP_REGEX, QVX_OP_PERL_REGEX) gives its matches as RegexTerm.h defines them,
// one after another without overlap, each that stands as a word (or a
// line) where the options ask for one. A regex over a stream that is not in
// memory reads it a window of whole lines at a time.
//
// A cursor holds no hits: it asks the stream for the next one when asked.
// From any offset on, a plain term's hits may be found directly (SkipTo),
// which is what lets a reader of lines jump from the end of one matching
// line to the next hit. The cursor moves the stream and expects nobody
// else to move it between its calls but the word check it makes itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/engine/RegexTerm.h>
#include <qvx/platform/TextModel.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

class TStream;

struct TQVXKTTermOptions {
  bool MatchCase = true;
  bool WholeWordsOnly = false;
  TQVXKTTextKind TextKind = TQVXKTTextKind::Utf8;
  // A hit counts only where it is a whole line: it begins at the text's
  // start or after a line feed and ends at the text's end or before one (a
  // carriage return before the line feed is part of the line, as grep -x
  // has it). A wildcard term is matched as with whole words, whose matches
  // end at a separator as a line does, and kept where its match is the line.
  bool WholeLinesOnly = false;
};

// Whether the Length bytes at Offset of Stream stand as a word: no word
// character right before them nor right after, the text's edges counting
// as separators (in single-byte text the separator table, QVXKTIsSpace).
// Leaves the stream at Offset.
bool QVXKTStandsAsWord(TStream& Stream, int64_t Offset, int64_t Length, TQVXKTTextKind Kind);

// Whether the Length bytes at Offset of Stream are a whole line (as
// WholeLinesOnly says). Leaves the stream at Offset.
bool QVXKTStandsAsLine(TStream& Stream, int64_t Offset, int64_t Length);

class TQVXKTRegexMatcher;

class TQVXKTTermCursor {
public:
  // Term must outlive the cursor. A regex that does not compile raises
  // ERegexError.
  TQVXKTTermCursor(TStream& Stream, const std::string& Term, const TQVXKTTermOptions& Options,
                   TQVXKTTermKind Kind = TQVXKTTermKind::Plain);
  ~TQVXKTTermCursor();

  bool Wildcard() const { return FWildcard; }
  // What the wildcard term matched at the hit Next or SkipTo gave last.
  std::string Found;

  // The next hit, or -1 when there are no more.
  int64_t Next() { return SkipTo(-1); }
  // The next hit at or after From, or -1.
  int64_t SkipTo(int64_t From);
  // The bytes the hit Next or SkipTo gave last covers.
  int64_t Length() const { return FLastLength; }

private:
  int64_t Search();
  int64_t Take(int64_t R);
  int64_t Advance();
  bool Accepted(int64_t R);
  int64_t RegexSkipTo(int64_t From);
  void NextRegexWindow();

  TStream& FStream;
  const std::string& FTerm;
  const TQVXKTTermOptions FOptions;
  const bool FWildcard;
  TQVXWildcardProcessor FProcessor;
  std::unique_ptr<TQVXKTMemoryTermSearch> FMemorySearch;  // a plain term's, over a memory stream
  bool FStarted = false;
  int64_t FLast = -1;        // the offset the searches found last (-1: they found no more)
  int64_t FLastLength = 0;   // the bytes the hit there covers
  int64_t FFoundLength = 0;  // the same, for the search's last answer
  // A regex's matcher, the text it searches where the stream is not in
  // memory, where its next search starts and the first offset at which an
  // empty match may be a hit (the start of the line after the last hit's).
  std::shared_ptr<const TQVXKTRegexMatcher> FRegex;
  TQVXKTRegexDialect FRegexDialect = TQVXKTRegexDialect::Re2;
  std::string FRegexText;    // a stream not in memory: the window of lines searched
  std::string FRegexTail;    // and the bytes read after it
  int64_t FRegexTextAt = 0;  // the window's offset in the stream
  int64_t FRegexReadAt = 0;  // where the next read begins
  bool FRegexTextRead = false;
  bool FRegexStreamEnd = false;
  int64_t FRegexFrom = 0;
  int64_t FEmptyFrom = 0;
};

}  // namespace qvx
