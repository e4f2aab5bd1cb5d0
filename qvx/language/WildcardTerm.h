// Whether a search term is a wildcard term: one whose text holds * (any run
// of characters) or ? (any one character).
//
// The term's text alone decides, however the expression wrote it: a word
// and a phrase with the same text compile to the same term, so the phrase
// "big ca?" is a wildcard term as much as the word ca? is. The scanner lets
// both wildcards stand in a bare word (QVXREFINELEX.h); what they match is
// the search engine's matter (engine/QVXWildcardUnit.h).
#pragma once

#include <string_view>

namespace qvx {

inline constexpr char QVXKT_WILDCARD_ANY = '*';
inline constexpr char QVXKT_WILDCARD_ONE = '?';

constexpr bool QVXKTIsWildcardTerm(std::string_view Term) {
  return Term.find(QVXKT_WILDCARD_ANY) != std::string_view::npos ||
         Term.find(QVXKT_WILDCARD_ONE) != std::string_view::npos;
}

}  // namespace qvx
