// What a regular-expression term (QVX_OP_REGEX, runtime/Segment.h) means
// to the search, and how a caller learns before searching whether one
// compiles.
//
// A regular-expression term is matched by a well-kept library, not by this
// one: RE2 (linear time, no back-references or look-around) for the
// language's /.../ terms and qvxgrep -E, PCRE2 with its JIT (Perl syntax)
// under qvxgrep -P. Either way:
// - a match never crosses a line feed, as grep's never do: RE2 runs with
//   never_nl, and a PCRE2 match that would cross one is sought again
//   inside its first line; ^ and $ stand at every line's start and end;
// - with match case off the library's own case-insensitive mode folds
//   (Unicode simple case folding under UTF-8 for both, as the engine's
//   plain terms fold; see RegexMatcher.h for where the two may differ);
// - matches are leftmost-longest under RE2, as grep -E finds them, and
//   Perl's leftmost-first under PCRE2, as grep -P finds them;
// - whole words and whole lines are the engine's rules
//   (QVXKTStandsAsWord, QVXKTStandsAsLine in TermCursor.h) applied to each
//   match, so that -w and -x mean for a regex what they mean for a word.
// A regex that matches the empty text (x*, ^) gives one hit of length 0
// in every line where nothing longer matches first: it holds in every file
// that has a line, as grep -E 'x*' lists every file but an empty one.
#pragma once

#include <cstdint>
#include <string>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/TextModel.h>

namespace qvx {

enum class TQVXKTRegexDialect : uint8_t {
  Re2,   // RE2's syntax, the language's /.../ and qvxgrep -E
  Pcre,  // PCRE2's Perl syntax, qvxgrep -P
};

struct TQVXKTRegexOptions {
  bool MatchCase = true;
  TQVXKTTextKind TextKind = TQVXKTTextKind::Utf8;
  TQVXKTRegexDialect Dialect = TQVXKTRegexDialect::Re2;
  // Under PCRE2, whose first match at a place need not be its longest, the
  // pattern is wrapped as grep -P wraps it for -w and -x, so that it
  // backtracks into the match that is a word or a line; the engine's rule
  // still judges each match. RE2's leftmost-longest match needs no wrap.
  bool WholeWords = false;
  bool WholeLines = false;
};

// A regular expression that does not compile, or a PCRE2 match that gave up
// at its match or depth limit (a pattern that backtracks without end).
class ERegexError : public Exception {
  using Exception::Exception;
};

// Why Pattern does not compile under Options: the library's message with
// the 1-based column of the pattern where it stopped ("missing ): (ab at
// column 1"); empty when it compiles.
std::string QVXKTRegexError(const std::string& Pattern, const TQVXKTRegexOptions& Options);

// Whether Pattern holds no character that a regex reads as anything but
// itself, so that it may be searched as the plain term it equals.
bool QVXKTRegexIsLiteral(const std::string& Pattern);

}  // namespace qvx
