#include <qvx/engine/internal/FoldedPattern.h>

#include <algorithm>

#include <qvx/platform/CaseFold.h>
#include <qvx/platform/Utf8.h>

namespace qvx::scan {

namespace {

int Utf8Length(char32_t C) {
  if (QVXKTIsInvalidByteCode(C) || C < 0x80) return 1;
  return C < 0x800 ? 2 : C < 0x10000 ? 3 : 4;
}

}  // namespace

TFoldedPattern::TFoldedPattern(std::string_view Term) {
  for (size_t At = 0; At < Term.size();) {
    const TQVXKTUtf8Char C = QVXKTDecodeUtf8(Term, At);
    const char32_t F = QVXKTFoldChar(C.Code);
    FFolded.push_back(F);
    int Lo = 4, Hi = 1;
    for (char32_t V : QVXKTCaseVariants(F)) {
      Lo = std::min(Lo, Utf8Length(V));
      Hi = std::max(Hi, Utf8Length(V));
    }
    if (!C.Valid) Lo = Hi = 1;
    FMin += Lo;
    FMax += Hi;
    At += static_cast<size_t>(C.Length);
  }
}

int64_t TFoldedPattern::MatchAt(const uint8_t* Text, int64_t At, int64_t To) const {
  if (FFolded.empty()) return -1;
  int64_t Q = At;
  for (char32_t F : FFolded) {
    if (Q >= To) return -1;
    const TQVXKTUtf8Char C = QVXKTDecodeUtf8(Text + Q, static_cast<size_t>(To - Q));
    if (QVXKTFoldChar(C.Code) != F) return -1;
    Q += C.Length;
  }
  return Q - At;
}

int64_t TFoldedPattern::Find(const uint8_t* Text, int64_t From, int64_t To, int64_t& Length) const {
  // The reference: every character start from From on, in turn.
  for (int64_t At = From; At < To;) {
    const int64_t N = MatchAt(Text, At, To);
    if (N >= 0) {
      Length = N;
      return At;
    }
    At += QVXKTDecodeUtf8(Text + At, static_cast<size_t>(To - At)).Length;
  }
  return -1;
}

}  // namespace qvx::scan
