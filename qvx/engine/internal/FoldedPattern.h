// A term compiled for UTF-8 text compared under Unicode simple case
// folding (platform/CaseFold.h): a character of the text matches a
// character of the term when both fold alike; an invalid byte (Utf8.h)
// matches only the same byte. A match covers whole characters of the text,
// and its length in the text's bytes may differ from the term's ("K"
// U+212A against "k").
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qvx::scan {

class TFoldedPattern {
public:
  explicit TFoldedPattern(std::string_view Term);

  // The bytes of the match of the whole term that begins at Text[At], lying
  // wholly before To, or -1 when there is none.
  int64_t MatchAt(const uint8_t* Text, int64_t At, int64_t To) const;
  // The first At in [From, To) that begins a character (not a continuation
  // byte of a valid sequence that begins at From or later) and at which the
  // term matches wholly before To; its length goes to Length. -1 when none.
  int64_t Find(const uint8_t* Text, int64_t From, int64_t To, int64_t& Length) const;

  // The fewest and the most bytes a match can cover.
  int64_t MinLength() const { return FMin; }
  int64_t MaxLength() const { return FMax; }
  bool Empty() const { return FFolded.empty(); }

private:
  std::vector<char32_t> FFolded;  // the term's characters, folded
  int64_t FMin = 0;
  int64_t FMax = 0;
};

}  // namespace qvx::scan
