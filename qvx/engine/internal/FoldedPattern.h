// A term compiled for UTF-8 text, compared character by character: under
// Unicode simple case folding (platform/CaseFold.h), where a character of
// the text matches a character of the term when both fold alike, or, with
// folding off, as the characters stand. An invalid byte (Utf8.h) matches
// only the same byte. A match covers whole characters of the text, and its
// length in the text's bytes may differ from the term's ("K" U+212A
// against "k").
//
// The definition, written plainly, is tests/support/FoldedPatternReference.h;
// this one finds the same matches many bytes at a time. Most characters'
// case variants share one UTF-8 length (the primary one, that of the folded
// character), which fixes where each byte of a match lies: a block of text
// holding none of the lead bytes of the other variants (U+212A for "k",
// U+1C80 for "в") is searched by comparing one or two of those byte places
// against the few values the variants give there (for an ASCII term, the
// byte pattern of QVXStreamScan.h), and only the places that pass are
// compared in full. A block that holds such a lead byte is searched on the
// first character's possible first bytes instead.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <qvx/engine/internal/QVXStreamScan.h>

namespace qvx::scan {

class TFoldedPattern {
public:
  explicit TFoldedPattern(std::string_view Term, bool FoldCase = true);

  // The bytes of the match of the whole term that begins at Text[At], lying
  // wholly before To, or -1 when there is none.
  int64_t MatchAt(const uint8_t* Text, int64_t At, int64_t To) const;
  // The first At in [From, To) that begins a character (not a continuation
  // byte of a valid sequence that begins at From or later; From itself must
  // begin one) and at which the term matches wholly before To; its length
  // goes to Length. -1 when none.
  int64_t Find(const uint8_t* Text, int64_t From, int64_t To, int64_t& Length) const {
    return FindStarting(Text, From, From, To, To, Length);
  }
  // Find for the starts in [From, Before) only, the text still reaching To;
  // Floor (at or before From) begins a character, From need not.
  int64_t FindStarting(const uint8_t* Text, int64_t Floor, int64_t From, int64_t Before, int64_t To,
                       int64_t& Length) const;

  // The fewest and the most bytes a match can cover.
  int64_t MinLength() const { return FMin; }
  int64_t MaxLength() const { return FMax; }
  bool Empty() const { return FFolded.empty(); }

private:
  // A byte place of a match made of primary variants, and the values the
  // variants give there.
  struct TProbe {
    int64_t Offset = 0;
    int Count = 0;
    std::array<uint8_t, 4> Values{};
  };

  char32_t Fold(char32_t Code) const;
  int64_t FindPrimary(const uint8_t* Text, int64_t Floor, int64_t From, int64_t Before, int64_t To,
                      int64_t& Length) const;
  int64_t FindAny(const uint8_t* Text, int64_t Floor, int64_t From, int64_t Before, int64_t To, int64_t& Length) const;
  bool HoldsOddLead(const uint8_t* Text, int64_t From, int64_t To) const;
  int64_t FindInBlocks(const uint8_t* Text, int64_t Floor, int64_t From, int64_t Before, int64_t To,
                       int64_t& Length) const;
  template <bool LeadsFirst>
  int64_t FindAsciiWide(const uint8_t* Text, int64_t Floor, int64_t& Q, int64_t Last, int64_t To,
                        int64_t& Length) const;

  std::vector<char32_t> FFolded;  // the term's characters, folded (as written, without folding)
  bool FFoldCase = true;
  int64_t FMin = 0;
  int64_t FMax = 0;
  int64_t FPrimary = 0;                                // the bytes of a match of primary variants
  std::vector<uint8_t> FOddLeads;                      // the first bytes of the variants of other lengths
  std::vector<std::pair<uint8_t, uint8_t>> FOddPairs;  // and their first two
  bool FAscii = false;                                 // every primary variant is ASCII: FBytes decides alone
  TBytePattern FBytes;
  std::vector<TProbe> FProbes;         // at most two
  std::array<bool, 256> FFirstByte{};  // the first bytes of the first character's variants
  TProbe FFirstProbe;                  // the same, when they are few (Count 0: too many)
};

// At when it begins a character of Text (whose bytes up to To may be read,
// Floor beginning one), else the end of the valid sequence that holds it.
int64_t NextCharStart(const uint8_t* Text, int64_t Floor, int64_t At, int64_t To);

// The first character from From (which begins one) in [From, To) that is
// not a word character (platform/WordChar.h), or -1; a character whose
// bytes might run on past To is not decided unless AtEnd (To ends the
// text), and Next then tells where the scan may go on.
int64_t FindNonWordChar(const uint8_t* Text, int64_t From, int64_t To, bool AtEnd, int64_t& Next, int& Length);

// FindStarting over a long range in steps of at most TPumpMeter::kInterval
// starts, accounting each step to Meter.
int64_t FindFoldedPumped(TPumpMeter& Meter, const TFoldedPattern& P, const uint8_t* Text, int64_t Floor, int64_t From,
                         int64_t Before, int64_t To, int64_t& Length);

}  // namespace qvx::scan
