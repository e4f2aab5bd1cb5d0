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
#pragma once

#include <cstdint>
#include <string>

#include <qvx/engine/QVXWildcardUnit.h>

namespace qvx {

// As TQVXWildcardProcessor::InternalFindWildcard.
int64_t QVXKTWildcardReferenceMatch(TStream& Stream, const TQVXWCTemplateTokens& Tokens, int32_t TokenIndex,
                                    int64_t& EndPos, bool Floating, bool AcrossWords, bool MatchCase);

// As TQVXWildcardProcessor::FindWildcard.
int64_t QVXKTWildcardReferenceFind(const std::string& Template, TStream& Stream, std::string& Found,
                                   bool WholeWordsOnly, bool MatchCase);

}  // namespace qvx
