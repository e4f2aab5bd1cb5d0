// The wildcard matcher that TQVXWildcardProcessor runs: the answers of the
// recursive reference (tests/support/WildcardReference.h) in linear time.
//
// Between two floating tokens (a literal after *, searched forward within
// its word) everything is fixed: literals, ? and separator markers each take
// a known number of bytes, so the only choices are which occurrence each
// floating literal takes. The matcher keeps one frame per floating literal
// on a stack of its own (no recursion, so no template is too long for it)
// and remembers, for each floating token, the stretch of positions from
// which it is known to fail: a floating literal that failed from a position
// fails from every later position of the same word, because it sees a
// subset of the same occurrences. An occurrence whose fixed continuation
// would land the next floating token in such a stretch is skipped without
// being tried, and so is every later occurrence that would land there too.
// A term like A*A*A*A*A*B over a long word of A's thus costs one search for
// the B.
//
// In UTF-8 text the same plan holds in characters instead of bytes: a ?,
// a separator marker and a literal each take a known number of characters
// (simple case folding maps one character to one), so the stretches of
// known failure and the skips over them are counted in characters, while
// positions stay byte offsets on character boundaries. Literals that only
// ASCII can match are searched as bytes, others through
// scan::TFoldedPattern; separators are the characters that are not word
// characters (platform/WordChar.h).
//
// Texts are read through the block of a TCustomMemoryStream directly, or
// through a cache of 64 KiB blocks over any other stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <qvx/engine/WildcardTokens.h>
#include <qvx/platform/TextModel.h>

namespace qvx {

class TStream;

// A stream that is not in memory is read in cached blocks of 2^this bytes.
// Tests pass small blocks (at least 16 bytes) so that matches straddle
// block edges.
inline constexpr int32_t QVXKTWildcardBlockBits = 16;

// As TQVXWildcardProcessor::InternalFindWildcard.
int64_t QVXKTWildcardMatch(TStream& Stream, const TQVXWCTemplateTokens& Tokens, int32_t TokenIndex, int64_t& EndPos,
                           bool Floating, bool AcrossWords, bool MatchCase, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8,
                           int32_t StreamBlockBits = QVXKTWildcardBlockBits);

// As TQVXWildcardProcessor::FindWildcard, for the tokens of a non-empty
// template.
int64_t QVXKTWildcardFind(const TQVXWCTemplateTokens& Tokens, TStream& Stream, std::string& Found, bool WholeWordsOnly,
                          bool MatchCase, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8,
                          int32_t StreamBlockBits = QVXKTWildcardBlockBits);

// A term compiled once for the FindWildcard searches of one processor: the
// executor searches one term many times over, and compiling it costs as
// much as a short search. It keeps its own copy of the tokens.
class TQVXKTWildcardPlan {
public:
  TQVXKTWildcardPlan(TQVXWCTemplateTokens Tokens, bool WholeWordsOnly, bool MatchCase, TQVXKTTextKind Kind);
  ~TQVXKTWildcardPlan();
  TQVXKTWildcardPlan(const TQVXKTWildcardPlan&) = delete;
  TQVXKTWildcardPlan& operator=(const TQVXKTWildcardPlan&) = delete;

  bool Fits(bool WholeWordsOnly, bool MatchCase, TQVXKTTextKind Kind) const {
    return WholeWordsOnly == FWholeWordsOnly && MatchCase == FMatchCase && Kind == FKind;
  }

  struct TSteps;

private:
  friend int64_t QVXKTWildcardFind(TQVXKTWildcardPlan& Plan, TStream& Stream, std::string& Found,
                                   int32_t StreamBlockBits);
  const TQVXWCTemplateTokens FTokens;
  const bool FWholeWordsOnly;
  const bool FMatchCase;
  const TQVXKTTextKind FKind;
  std::unique_ptr<TSteps> FSteps;
};

// QVXKTWildcardFind with a compiled term.
int64_t QVXKTWildcardFind(TQVXKTWildcardPlan& Plan, TStream& Stream, std::string& Found,
                          int32_t StreamBlockBits = QVXKTWildcardBlockBits);

}  // namespace qvx
