// TQVXWildcardProcessor: finds a term holding the wildcards * and ? in a
// stream.
//
// A match begins right after a separator character (or at the start of the
// text) and, with whole words, ends right before one (or at the end of the
// text). ? stands for exactly one character; * for a run inside the current
// word up to where the following literal is found.
//
// What a character is depends on the text kind (platform/TextModel.h). In
// UTF-8 text (the default) a character is a valid UTF-8 sequence or one
// invalid byte, a separator is any character that is not a word character
// (platform/WordChar.h), so "—", "«" and "~" end a word while "ü" does not,
// and with match case off every literal compares under simple case folding
// on both sides, whatever case the term is written in. A match never begins
// or ends inside a character. In single-byte text a character is a byte,
// the separators are the string helpers' table (QVXKTIsSpace), and with
// match case off the text is expected upper-cased (as the refine component
// passes it): the piece right after the leading separator is folded on both
// sides, a piece after * is compared as the term gives it.
//
// The term is split into tokens: a leading separator marker (a token kind
// of its own, ttSeparator: no byte of a term is ever read as one), the literal
// pieces, one token per wildcard and, with whole words, a trailing separator
// marker. The matcher behind FindWildcard and InternalFindWildcard
// (WildcardMatcher.h) gives the results of the plain recursive matcher
// (tests/support/WildcardReference.h) in time linear in the text, whatever
// the term: a sub-match that failed from one token and position is never
// tried again.
// It reads a TCustomMemoryStream's block directly and any other stream
// through a small cache of its own, and pumps the host's messages at the
// start of a search and once for every 64 KiB it scans. It keeps the last
// term it compiled, since the executor searches one term many times over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <qvx/platform/Object.h>
#include <qvx/components/Qvxsearchconsts.h>
#include <qvx/platform/ResourceString.h>
#include <qvx/platform/TextModel.h>
#include <qvx/engine/WildcardTokens.h>

namespace qvx {

class TStream;
class TQVXKTWildcardPlan;

// MSG_MAX_PROCESS_CONST ("Dead lock", id 65512), the unit's resource
// string, is declared with the library's other texts.

class TQVXWildcardProcessor : public TObject {
public:
  TQVXWildcardProcessor();
  ~TQVXWildcardProcessor() override;
  std::string ClassName() const override { return "TQVXWildcardProcessor"; }

  void SetMatchCase(bool Value) { FMatchCase = Value; }
  bool MatchCase() const { return FMatchCase; }

  // How the text's bytes are read as characters; UTF-8 unless set.
  void SetTextKind(TQVXKTTextKind Kind) { FTextKind = Kind; }
  TQVXKTTextKind TextKind() const { return FTextKind; }

  // The offset of the first byte of the next match from the stream's
  // position, -1 when there is none, 0 for an empty Template (the stream is
  // then not touched). Found receives the matched text.
  //
  // The start of the text (offset 0, and only when the search starts there)
  // counts as the separator before a match, and with whole words the end of
  // the text counts as the separator after one; with whole words an empty
  // match (a term of * alone between two separators) is no word and is
  // passed over, so that the word after it is found. Where the stream is left:
  // after a match with a non-empty text, just after it (with whole words
  // that is the separator that ends the match, which the next match may use
  // as its own leading separator); after an empty match, where the matching
  // stopped; after a failure, at the end of the stream. A stream positioned
  // before its start finds nothing and is not moved. In UTF-8 text a stream
  // positioned inside a character searches from the start of the next one
  // (the executor goes on one byte after a hit's start), and the separators
  // around a match may take several bytes each.
  int64_t FindWildcard(const std::string& Template, TStream& Stream, std::string& Found, bool WholeWordsOnly);

  // Matches Tokens from TokenIndex at the stream's position: the offset at
  // which token TokenIndex matched, or -1. On success EndPos receives the
  // offset just after the last matched byte and the stream is left there;
  // a separator-marker token that is the last token matches at the end of
  // the text as if one separator followed it, which puts EndPos one past the
  // end (the stream stays at the end). After a failure EndPos holds the
  // position where matching began and the stream is left where the
  // byte-by-byte matcher would leave it (in UTF-8 text: where the token
  // that failed was tried, or after the separator that ended the word its
  // search was confined to, or at the end). Floating lets the first token's
  // literal begin anywhere ahead (within the word unless AcrossWords). In
  // UTF-8 text a position inside a character is first moved on to the
  // start of the next one.
  int64_t InternalFindWildcard(TStream& Stream, const TQVXWCTemplateTokens& Tokens, int32_t TokenIndex, int64_t& EndPos,
                               bool Floating, bool AcrossWords);

  // The token list FindWildcard matches for Template.
  static TQVXWCTemplateTokens Tokenize(const std::string& Template, bool WholeWordsOnly);

private:
  bool FMatchCase = false;
  TQVXKTTextKind FTextKind = TQVXKTTextKind::Utf8;
  // The last term FindWildcard compiled, for the next search of it.
  std::string FPlanTemplate;
  std::unique_ptr<TQVXKTWildcardPlan> FPlan;
};

}  // namespace qvx
