#include "support/WildcardReference.h"

#include <algorithm>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Stream.h>

#include "support/StreamSearchReference.h"

namespace qvx {

namespace {

class TReferenceMatcher {
public:
  TReferenceMatcher(TStream& Stream, const TQVXWCTemplateTokens& Tokens, bool MatchCase)
      : S(Stream), T(Tokens), FMatchCase(MatchCase), FLimit(Stream.Size()) {}

  int64_t Match(size_t I, int64_t& EndPos, bool Floating, bool AcrossWords) {
    EndPos = Here();
    if (I >= T.size()) return Here();
    const TQVXWCTemplateToken& Token = T[I];
    const bool Marker = Token.TokenType == ttSeparator;
    const bool Last = I + 1 == T.size();
    int64_t Inner = 0;
    switch (Token.TokenType) {
      case ttConst:
      case ttSeparator:
        if (Floating) {
          for (;;) {
            if ((Marker ? NextSeparator()
                        : QVXKTFindInStreamReference(S, Token.Value, FMatchCase, AcrossWords,
                                                     TQVXKTTextKind::SingleByte)) < 0) {
              if (Marker && Last) {  // the end of the text stands for the separator
                EndPos = Here() + 1;
                return Here();
              }
              return -1;
            }
            const int64_t P = Here();
            S.Seek(Marker ? 1 : static_cast<int64_t>(Token.Value.size()), TSeekOrigin::soCurrent);
            if (Match(I + 1, Inner, false, true) >= 0) {
              EndPos = Inner;
              return P;
            }
            S.SetPosition(P + 1);
          }
        } else {
          const int64_t P = Here();
          bool Matched = true;
          const size_t Length = Marker ? 1 : Token.Value.size();
          for (size_t K = 0; K < Length; ++K) {
            char C = 0;
            if (Here() >= FLimit || S.Read(&C, 1) != 1) {
              Matched = false;
              break;
            }
            const bool Same = Marker       ? QVXKTIsSpace(C)
                              : FMatchCase ? C == Token.Value[K]
                                           : QVXKTUpperChar(C) == QVXKTUpperChar(Token.Value[K]);
            if (!Same) {
              Matched = false;
              break;
            }
          }
          EndPos = Here();
          if (!Matched) {
            if (Marker && Last && P >= FLimit) {
              EndPos = P + 1;
              return P;
            }
            S.SetPosition(P);
            return -1;
          }
          if (Match(I + 1, Inner, false, true) < 0) return -1;
          EndPos = Inner;
          return P;
        }
      case ttAnySymbols: {
        const int64_t P = Here();
        if (Match(I + 1, Inner, true, false) < 0) return -1;
        EndPos = Inner;
        return P;
      }
      case ttAnySymbol: {
        if (Here() >= FLimit) return -1;
        const int64_t P = Here();
        S.Seek(1, TSeekOrigin::soCurrent);
        if (Match(I + 1, Inner, false, true) < 0) return -1;
        EndPos = Inner;
        return P;
      }
    }
    return -1;
  }

private:
  int64_t Here() { return S.Position(); }

  // The first separator byte at or after the stream's position (the stream
  // is left on it), or -1 (the stream is left where the text ends).
  int64_t NextSeparator() {
    while (Here() < FLimit) {
      char C = 0;
      if (S.Read(&C, 1) != 1) break;
      if (QVXKTIsSpace(C)) {
        S.Seek(-1, TSeekOrigin::soCurrent);
        return Here();
      }
    }
    return -1;
  }

  TStream& S;
  const TQVXWCTemplateTokens& T;
  const bool FMatchCase;
  const int64_t FLimit;
};

bool PositionInRange(int64_t P) { return P >= 0; }

}  // namespace

int64_t QVXKTWildcardReferenceMatch(TStream& Stream, const TQVXWCTemplateTokens& Tokens, int32_t TokenIndex,
                                    int64_t& EndPos, bool Floating, bool AcrossWords, bool MatchCase) {
  const int64_t Start = Stream.Position();
  EndPos = Start;
  if (!PositionInRange(Start) || TokenIndex < 0) return -1;
  TReferenceMatcher M(Stream, Tokens, MatchCase);
  const int64_t R = M.Match(static_cast<size_t>(TokenIndex), EndPos, Floating, AcrossWords);
  if (R < 0) EndPos = Start;
  return R;
}

int64_t QVXKTWildcardReferenceFind(const std::string& Template, TStream& Stream, std::string& Found,
                                   bool WholeWordsOnly, bool MatchCase) {
  Found.clear();
  if (Template.empty()) return 0;
  const int64_t Start = Stream.Position();
  if (!PositionInRange(Start)) return -1;
  const TQVXWCTemplateTokens Tokens = TQVXWildcardProcessor::Tokenize(Template, WholeWordsOnly);
  TReferenceMatcher M(Stream, Tokens, MatchCase);
  int64_t EndPos = 0;
  int64_t R = -1;
  for (bool StartOfText = Start == 0;; StartOfText = false) {
    R = -1;
    // At the start of the text the match may begin at once, before any
    // separator: the rest of the term is anchored there.
    if (StartOfText) {
      if (M.Match(1, EndPos, false, true) >= 0)
        R = 0;
      else
        Stream.SetPosition(0);
    }
    if (R < 0) {
      R = M.Match(0, EndPos, true, true);
      if (R < 0) return -1;
      ++R;  // the match begins after the separator the leading marker found
    }
    if (!WholeWordsOnly) break;
    --EndPos;  // the trailing separator is not part of the match
    if (R < EndPos) break;
    // An empty word is no word; the byte at R is the separator that ended
    // it, so searching on from there tries the next place after it.
    Stream.SetPosition(R);
  }
  if (R < EndPos) {
    Stream.SetPosition(R);
    Found.resize(static_cast<size_t>(EndPos - R));
    Found.resize(static_cast<size_t>(std::max<int64_t>(0, Stream.Read(Found.data(), EndPos - R))));
  }
  return R;
}

}  // namespace qvx
