/*
 * Folds the term once into code points, then compares them with text decoded and folded the same
 * way. The constructor also sums the fewest and most bytes a match can take, as case variants may
 * differ in encoded length.
 */
#include "support/FoldedPatternReference.h"

#include <algorithm>

#include <qvx/platform/CaseFold.h>
#include <qvx/platform/Utf8.h>

namespace qvx::testing {

namespace {

int Utf8Length(char32_t C) {
  if (QVXKTIsInvalidByteCode(C) || C < 0x80) return 1;
  return C < 0x800 ? 2 : C < 0x10000 ? 3 : 4;
}

}  // namespace

TFoldedPatternReference::TFoldedPatternReference(std::string_view Term, bool FoldCase) : FFoldCase(FoldCase) {
  for (size_t At = 0; At < Term.size();) {
    const TQVXKTUtf8Char C = QVXKTDecodeUtf8(Term, At);
    const char32_t F = Fold(C.Code);
    FFolded.push_back(F);
    int Lo = Utf8Length(C.Code), Hi = Lo;
    if (C.Valid && FoldCase) {
      // A "k" adds 1 to FMin and 3 to FMax if its variants include the three-byte Kelvin sign.
      for (char32_t V : QVXKTCaseVariants(F)) {
        Lo = std::min(Lo, Utf8Length(V));
        Hi = std::max(Hi, Utf8Length(V));
      }
    }
    FMin += Lo;
    FMax += Hi;
    At += static_cast<size_t>(C.Length);
  }
}

char32_t TFoldedPatternReference::Fold(char32_t Code) const { return FFoldCase ? QVXKTFoldChar(Code) : Code; }

int64_t TFoldedPatternReference::MatchAt(const uint8_t* Text, int64_t At, int64_t To) const {
  // Otherwise an empty term would match everywhere with length 0.
  if (FFolded.empty()) return -1;
  int64_t Q = At;
  for (char32_t F : FFolded) {
    if (Q >= To) return -1;
    // The decoder is given only the bytes before To, so none beyond it can complete a character.
    const TQVXKTUtf8Char C = QVXKTDecodeUtf8(Text + Q, static_cast<size_t>(To - Q));
    if (Fold(C.Code) != F) return -1;
    Q += C.Length;
  }
  return Q - At;
}

int64_t TFoldedPatternReference::Find(const uint8_t* Text, int64_t From, int64_t To, int64_t& Length) const {
  for (int64_t At = From; At < To;) {
    const int64_t N = MatchAt(Text, At, To);
    if (N >= 0) {
      Length = N;
      return At;
    }
    At += QVXKTDecodeUtf8(Text + At, static_cast<size_t>(To - At)).Length;
  }
  // Length keeps its old value here.
  return -1;
}

}  // namespace qvx::testing
