// The tokens a wildcard term is split into (TQVXWildcardProcessor::Tokenize,
// QVXWildcardUnit.h): the literal pieces, one token per * or ?, and the
// separator markers. The matcher (WildcardMatcher.h) reads them and needs
// nothing else of the unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

enum TQVXWCTokenType : uint8_t { ttConst = 0, ttAnySymbols = 1, ttAnySymbol = 2 };

struct TQVXWCTemplateToken {
  std::string Value;
  TQVXWCTokenType TokenType = ttConst;
};
using PQVXWCTemplateToken = TQVXWCTemplateToken*;
using TQVXWCTemplateTokens = std::vector<TQVXWCTemplateToken>;

}  // namespace qvx
