// The folded comparison of a term with UTF-8 text exactly as it is defined,
// character by character.
//
// Nothing in the library runs it: scan::TFoldedPattern
// (engine/internal/FoldedPattern.h) finds the same matches many bytes at a
// time, and the tests check it against this one. Every character start is
// tried in turn, each character of the text decoded and folded afresh.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qvx::testing {

class TFoldedPatternReference {
public:
  explicit TFoldedPatternReference(std::string_view Term, bool FoldCase = true);

  // The bytes of the match of the whole term that begins at Text[At], lying
  // wholly before To, or -1 when there is none.
  int64_t MatchAt(const uint8_t* Text, int64_t At, int64_t To) const;
  // The first character start At in [From, To) (stepping character by
  // character from From) at which the term matches wholly before To; its
  // length goes to Length. -1 when none.
  int64_t Find(const uint8_t* Text, int64_t From, int64_t To, int64_t& Length) const;

  int64_t MinLength() const { return FMin; }
  int64_t MaxLength() const { return FMax; }
  bool Empty() const { return FFolded.empty(); }

private:
  char32_t Fold(char32_t Code) const;

  std::vector<char32_t> FFolded;
  bool FFoldCase = true;
  int64_t FMin = 0;
  int64_t FMax = 0;
};

}  // namespace qvx::testing
