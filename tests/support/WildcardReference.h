// The wildcard matcher written plainly, as it is defined: recursive descent
// over the token list with backtracking, reading the stream one byte at a
// time and finding floating literals with the byte-by-byte stream search
// (StreamSearchReference.h).
//
// Nothing in the library runs it; the tests check the production matcher
// (WildcardMatcher.h) against it: results, matched texts, EndPos and the
// final stream positions. It takes time exponential in the number of * for
// some terms, and its recursion is one level per token, so keep it to short
// templates.
//
// It carries the two rules that the production matcher has as well: the
// start of the text (offset 0, when the search starts there) stands for the
// separator before a match, and a separator-marker token that is the last
// token matches at the end of the text as if a separator followed it
// (EndPos one past the end, the stream left at the end). And with whole
// words an empty match does not count: the search goes on after it.
//
// In UTF-8 text it reads the text character by character instead (a valid
// sequence or one invalid byte): ? takes one character, a separator marker
// one character that is not a word character, a literal compares character
// by character, folded by simple case folding on both sides with match case
// off, and the search after * stops at the first character that is not a
// word character. It stands only on character boundaries: a starting
// position inside a character moves on to the next one. A floating search
// that fails leaves the stream after the separator that ended its word, or
// at the end of the text.
#pragma once

#include <cstdint>
#include <string>

#include <qvx/engine/QVXWildcardUnit.h>

namespace qvx {

// As TQVXWildcardProcessor::InternalFindWildcard.
int64_t QVXKTWildcardReferenceMatch(TStream& Stream, const TQVXWCTemplateTokens& Tokens, int32_t TokenIndex,
                                    int64_t& EndPos, bool Floating, bool AcrossWords, bool MatchCase,
                                    TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);

// As TQVXWildcardProcessor::FindWildcard.
int64_t QVXKTWildcardReferenceFind(const std::string& Template, TStream& Stream, std::string& Found,
                                   bool WholeWordsOnly, bool MatchCase, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);

}  // namespace qvx
