// The vocabulary the search-expression scanner (QVXREFINELEX.h) and parser
// (QVXREFINEParser.h) share: the token codes and YYSType, the value that
// travels with a token and with every nonterminal on the parser's stack.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace qvx {

class TSegment;

// Token codes. 1 to 255 stand for single characters: of those the grammar
// uses only ( ) + - |.
constexpr int32_t QVX_TOKEN_END = 0;
constexpr int32_t QVX_TOKEN_ERROR = 256;  // the scanner could not form a token
constexpr int32_t QVX_TOKEN_AND = 257;
constexpr int32_t QVX_TOKEN_OR = 258;
constexpr int32_t QVX_TOKEN_NOT = 259;
constexpr int32_t QVX_TOKEN_NEAR = 260;
constexpr int32_t QVX_TOKEN_WORD = 261;
constexpr int32_t QVX_TOKEN_PHRASE = 262;
// A phrase whose * and ? stand for themselves: one that escapes a wildcard
// with a backslash ("\\*/", "a\\?b"). Its text is the term's, escapes read.
constexpr int32_t QVX_TOKEN_LITERAL = 263;
// A regular expression between slashes, /k[mz]alloc/, its text the pattern
// with each \/ read as /; written /.../p, a Perl one (PCRE2).
constexpr int32_t QVX_TOKEN_REGEX = 264;
constexpr int32_t QVX_TOKEN_PERL_REGEX = 265;

// A counted string of up to 255 characters, as the scanner's match is.
struct TYShortString {
  static constexpr size_t MaxLength = 255;

  uint8_t Length;
  char Chars[MaxLength];

  std::string_view View() const { return std::string_view(Chars, Length); }
  std::string Str() const { return std::string(View()); }
  // Keeps the first MaxLength characters of S.
  void Assign(std::string_view S) {
    const size_t N = std::min(S.size(), MaxLength);
    if (N > 0) std::memmove(Chars, S.data(), N);  // S may be this very text
    Length = static_cast<uint8_t>(N);
  }
};

// 256 bytes seen in two ways: tokens carry their Text, nonterminals (expr,
// term) a Segment built for them. A value is always copied whole; which view
// is meant follows from the symbol it belongs to.
union YYSType {
  TYShortString Text;
  TSegment* Segment;
};

static_assert(sizeof(YYSType) == 256);
static_assert(std::is_trivially_copyable_v<YYSType>);

}  // namespace qvx
