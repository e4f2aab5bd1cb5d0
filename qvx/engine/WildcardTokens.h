// The tokens a wildcard term is split into (TQVXWildcardProcessor::Tokenize,
// QVXWildcardUnit.h): the literal pieces, one token per * or ?, and the
// separator markers. The matcher (WildcardMatcher.h) reads them and needs
// nothing else of the unit.
//
// A separator marker is a kind of token of its own (ttSeparator, with an
// empty Value), never a byte inside a Value: a literal may hold any byte
// value 0-255 and always stands for exactly that byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

// ttConst: Value, character by character. ttAnySymbols: any run of
// characters within a word (*). ttAnySymbol: any one character (?).
// ttSeparator: any one separator character (in UTF-8 text a character that
// is not a word character, in single-byte text a byte of QVXKTIsSpace);
// Value is unused.
enum TQVXWCTokenType : uint8_t { ttConst = 0, ttAnySymbols = 1, ttAnySymbol = 2, ttSeparator = 3 };

struct TQVXWCTemplateToken {
  std::string Value;
  TQVXWCTokenType TokenType = ttConst;
};
using PQVXWCTemplateToken = TQVXWCTemplateToken*;
using TQVXWCTemplateTokens = std::vector<TQVXWCTemplateToken>;

}  // namespace qvx
