#include "support/WildcardReference.h"

#include <algorithm>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/CaseFold.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Utf8.h>
#include <qvx/platform/WordChar.h>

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

// The same definition over UTF-8 text, character by character. The text is
// read once into memory; Here is where the stream would stand.
class TUtf8ReferenceMatcher {
public:
  TUtf8ReferenceMatcher(TStream& Stream, const TQVXWCTemplateTokens& Tokens, bool MatchCase)
      : T(Tokens), FMatchCase(MatchCase), FText(ReadAll(Stream)), FLimit(static_cast<int64_t>(FText.size())) {}

  int64_t Here = 0;
  int64_t MarkerAt = 0;  // where a separator marker that is the last token matched

  const std::string& Text() const { return FText; }

  // P, or the start of the next character when P lies inside one.
  int64_t AlignUp(int64_t P) const {
    while (P > 0 && P < FLimit && QVXKTUtf8CharStart(FText, static_cast<size_t>(P)) != static_cast<size_t>(P)) ++P;
    return P;
  }

  TQVXKTUtf8Char CharAt(int64_t P) const { return QVXKTDecodeUtf8(FText, static_cast<size_t>(P)); }
  bool Separates(int64_t P) const { return !QVXKTIsWordChar(CharAt(P).Code); }

  int64_t Match(size_t I, int64_t& EndPos, bool Floating, bool AcrossWords) {
    EndPos = Here;
    if (I >= T.size()) return Here;
    const TQVXWCTemplateToken& Token = T[I];
    const bool Marker = Token.TokenType == ttSeparator;
    const bool Last = I + 1 == T.size();
    int64_t Inner = 0;
    switch (Token.TokenType) {
      case ttConst:
      case ttSeparator:
        if (Floating) {
          for (;;) {
            int64_t Length = 0;
            const int64_t Q = Marker ? NextSeparator(Length) : FindLiteral(Token.Value, AcrossWords, Length);
            if (Q < 0) {
              if (Marker && Last) {  // the end of the text stands for the separator
                MarkerAt = Here;
                EndPos = Here + 1;
                return Here;
              }
              return -1;
            }
            if (Marker && Last) MarkerAt = Q;
            Here = Q + Length;
            if (Match(I + 1, Inner, false, true) >= 0) {
              EndPos = Inner;
              return Q;
            }
            Here = Q + CharAt(Q).Length;
          }
        } else {
          const int64_t P = Here;
          if (Marker) {
            if (P < FLimit && Separates(P)) {
              Here = P + CharAt(P).Length;
              if (Last) MarkerAt = P;
            } else if (Last && P >= FLimit) {
              MarkerAt = P;
              EndPos = P + 1;
              return P;
            } else {
              return -1;
            }
          } else {
            const int64_t Length = LiteralAt(Token.Value, P, FLimit);
            if (Length < 0) return -1;
            Here = P + Length;
          }
          EndPos = Here;
          if (Match(I + 1, Inner, false, true) < 0) return -1;
          EndPos = Inner;
          return P;
        }
      case ttAnySymbols: {
        const int64_t P = Here;
        if (Match(I + 1, Inner, true, false) < 0) return -1;
        EndPos = Inner;
        return P;
      }
      case ttAnySymbol: {
        if (Here >= FLimit) return -1;
        const int64_t P = Here;
        Here += CharAt(P).Length;
        if (Match(I + 1, Inner, false, true) < 0) return -1;
        EndPos = Inner;
        return P;
      }
    }
    return -1;
  }

private:
  static std::string ReadAll(TStream& Stream) {
    const int64_t Was = Stream.Position();
    std::string S(static_cast<size_t>(std::max<int64_t>(0, Stream.Size())), '\0');
    Stream.SetPosition(0);
    int64_t Got = 0;
    while (Got < static_cast<int64_t>(S.size())) {
      const int64_t N = Stream.Read(S.data() + Got, static_cast<int64_t>(S.size()) - Got);
      if (N <= 0) break;
      Got += N;
    }
    S.resize(static_cast<size_t>(Got));
    Stream.SetPosition(Was);
    return S;
  }

  bool Same(char32_t A, char32_t B) const { return FMatchCase ? A == B : QVXKTFoldChar(A) == QVXKTFoldChar(B); }

  // The bytes of the text that Literal matches at P, character for
  // character, all before To; -1 when it does not.
  int64_t LiteralAt(const std::string& Literal, int64_t P, int64_t To) const {
    int64_t Q = P;
    for (size_t K = 0; K < Literal.size();) {
      if (Q >= To) return -1;
      const TQVXKTUtf8Char A = QVXKTDecodeUtf8(Literal, K), B = CharAt(Q);
      if (!Same(A.Code, B.Code)) return -1;
      K += static_cast<size_t>(A.Length);
      Q += B.Length;
      if (Q > To) return -1;
    }
    return Q - P;
  }

  // The first separator character from Here on (Here stays), or -1 (Here
  // goes to the end of the text).
  int64_t NextSeparator(int64_t& Length) {
    for (int64_t Q = Here; Q < FLimit; Q += CharAt(Q).Length)
      if (Separates(Q)) {
        Length = CharAt(Q).Length;
        return Q;
      }
    Here = std::max(Here, FLimit);
    return -1;
  }

  // The first occurrence of Literal from Here on, within the word unless
  // AcrossWords; on failure Here goes after the separator that ended the
  // word, or to the end of the text. An empty literal is never found.
  int64_t FindLiteral(const std::string& Literal, bool AcrossWords, int64_t& Length) {
    if (Literal.empty() || Here >= FLimit) return -1;
    int64_t End = FLimit, Sep = -1;
    if (!AcrossWords) {
      for (int64_t Q = Here; Q < FLimit && Sep < 0; Q += CharAt(Q).Length)
        if (Separates(Q)) Sep = Q;
      if (Sep >= 0) End = Sep;
    }
    for (int64_t Q = Here; Q < End; Q += CharAt(Q).Length) {
      const int64_t N = LiteralAt(Literal, Q, End);
      if (N >= 0) {
        Length = N;
        return Q;
      }
    }
    Here = Sep >= 0 ? Sep + CharAt(Sep).Length : FLimit;
    return -1;
  }

  const TQVXWCTemplateTokens& T;
  const bool FMatchCase;
  const std::string FText;
  const int64_t FLimit;
};

bool PositionInRange(int64_t P) { return P >= 0; }

}  // namespace

int64_t QVXKTWildcardReferenceMatch(TStream& Stream, const TQVXWCTemplateTokens& Tokens, int32_t TokenIndex,
                                    int64_t& EndPos, bool Floating, bool AcrossWords, bool MatchCase,
                                    TQVXKTTextKind Kind) {
  const int64_t Start = Stream.Position();
  EndPos = Start;
  if (!PositionInRange(Start) || TokenIndex < 0) return -1;
  if (Kind == TQVXKTTextKind::Utf8) {
    if (static_cast<size_t>(TokenIndex) >= Tokens.size()) return Start;
    TUtf8ReferenceMatcher M(Stream, Tokens, MatchCase);
    M.Here = M.AlignUp(Start);
    const int64_t R = M.Match(static_cast<size_t>(TokenIndex), EndPos, Floating, AcrossWords);
    Stream.SetPosition(M.Here);
    if (R < 0) EndPos = Start;
    return R;
  }
  TReferenceMatcher M(Stream, Tokens, MatchCase);
  const int64_t R = M.Match(static_cast<size_t>(TokenIndex), EndPos, Floating, AcrossWords);
  if (R < 0) EndPos = Start;
  return R;
}

namespace {

int64_t Utf8ReferenceFind(const TQVXWCTemplateTokens& Tokens, TStream& Stream, std::string& Found, bool WholeWordsOnly,
                          bool MatchCase) {
  const int64_t Start = Stream.Position();
  TUtf8ReferenceMatcher M(Stream, Tokens, MatchCase);
  int64_t From = M.AlignUp(Start);
  int64_t EndPos = 0, R = -1;
  for (bool StartOfText = Start == 0;; StartOfText = false) {
    R = -1;
    // At the start of the text the match may begin at once, before any
    // separator: the rest of the term is anchored there.
    if (StartOfText) {
      M.Here = 0;
      if (M.Match(1, EndPos, false, true) >= 0) R = 0;
    }
    if (R < 0) {
      M.Here = From;
      const int64_t Sep = M.Match(0, EndPos, true, true);
      if (Sep < 0) {
        Stream.SetPosition(M.Here);
        return -1;
      }
      R = Sep + M.CharAt(Sep).Length;  // the match begins after the separator the leading marker found
    }
    if (!WholeWordsOnly) break;
    EndPos = M.MarkerAt;  // the trailing separator is not part of the match
    if (R < EndPos) break;
    // An empty word is no word; the character at R is the separator that
    // ended it, so searching on from there tries the next place after it.
    From = R;
  }
  if (R < EndPos) {
    Found = M.Text().substr(static_cast<size_t>(R), static_cast<size_t>(EndPos - R));
    Stream.SetPosition(EndPos);
  } else {
    Stream.SetPosition(M.Here);
  }
  return R;
}

}  // namespace

int64_t QVXKTWildcardReferenceFind(const std::string& Template, TStream& Stream, std::string& Found,
                                   bool WholeWordsOnly, bool MatchCase, TQVXKTTextKind Kind) {
  Found.clear();
  if (Template.empty()) return 0;
  const int64_t Start = Stream.Position();
  if (!PositionInRange(Start)) return -1;
  const TQVXWCTemplateTokens Tokens = TQVXWildcardProcessor::Tokenize(Template, WholeWordsOnly);
  if (Kind == TQVXKTTextKind::Utf8) return Utf8ReferenceFind(Tokens, Stream, Found, WholeWordsOnly, MatchCase);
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
