#include <qvx/engine/internal/WildcardMatcher.h>

#include <algorithm>
#include <array>
#include <vector>

#include <qvx/engine/internal/QVXStreamScan.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Stream.h>

namespace qvx {

namespace {

// An upper bound beyond every position: "from here to the end, whatever".
constexpr int64_t kUnbounded = INT64_MAX / 4;

// ---------------------------------------------------------------------------
// Texts: the bytes [0, Limit) of the stream, read without moving it.

class TMemoryText {
public:
  TMemoryText(const TCustomMemoryStream& Stream, int64_t Limit, scan::TPumpMeter& Meter)
      : FData(reinterpret_cast<const uint8_t*>(Stream.Memory())), FLimit(Limit), FMeter(Meter) {}

  int64_t Limit() const { return FLimit; }
  uint8_t At(int64_t P) const { return FData[P]; }
  bool MatchesAt(const scan::TBytePattern& P, int64_t Q) const { return scan::MatchesAt(P, FData + Q); }
  int64_t FindSeparator(int64_t From, int64_t To) {
    return From < To ? scan::FindSeparatorPumped(FMeter, FData, From, To) : -1;
  }
  int64_t FindPattern(const scan::TBytePattern& P, int64_t From, int64_t To) {
    return scan::FindPatternPumped(FMeter, P, FData, From, To);
  }

private:
  const uint8_t* FData;
  int64_t FLimit;
  scan::TPumpMeter& FMeter;
};

// Any other stream, through a few cached blocks: the matcher goes back
// only as far as an earlier occurrence in the same word or the last
// separator tried, so a handful of blocks keeps the reads near one per byte.
// A block is read with one Read call (a few more only when the stream
// delivers less), and the searches run over a cached block with the same
// primitives as over memory; only an occurrence that straddles two blocks is
// compared byte by byte.
class TStreamText {
public:
  TStreamText(TStream& Stream, int64_t Limit, scan::TPumpMeter& Meter, int32_t BlockBits)
      : FStream(Stream), FLimit(Limit), FMeter(Meter), FBlockBits(BlockBits), FBlockSize(int64_t(1) << BlockBits) {}

  int64_t Limit() const { return FLimit; }

  uint8_t At(int64_t P) { return Block(P >> FBlockBits)[P & (FBlockSize - 1)]; }

  bool MatchesAt(const scan::TBytePattern& P, int64_t Q) {
    if (P.Impossible) return false;
    const int64_t Offset = Q & (FBlockSize - 1);
    if (Offset + P.Length() <= FBlockSize) return scan::MatchesAt(P, Block(Q >> FBlockBits) + Offset);
    for (int64_t K = 0; K < P.Length(); ++K)
      if ((At(Q + K) | P.Mask[static_cast<size_t>(K)]) != P.Value[static_cast<size_t>(K)]) return false;
    return true;
  }

  int64_t FindSeparator(int64_t From, int64_t To) {
    for (int64_t Q = From; Q < To;) {
      const int64_t Start = Q & ~(FBlockSize - 1);
      const int64_t Stop = std::min(To, Start + FBlockSize);
      const int64_t R = scan::FindSeparator(Block(Q >> FBlockBits), Q - Start, Stop - Start);
      if (R >= 0) return Start + R;
      Q = Stop;
    }
    return -1;
  }

  int64_t FindPattern(const scan::TBytePattern& P, int64_t From, int64_t To) {
    const int64_t N = P.Length();
    if (P.Impossible || N == 0) return -1;
    const int64_t Last = To - N;  // the last place an occurrence may begin
    for (int64_t Q = From; Q <= Last;) {
      const int64_t Start = Q & ~(FBlockSize - 1);
      const int64_t Stop = std::min(To, Start + FBlockSize);
      // Occurrences that lie inside this block, then those that reach into
      // the next one.
      if (Q + N <= Stop) {
        const int64_t R = scan::FindPattern(P, Block(Q >> FBlockBits), Q - Start, Stop - Start);
        if (R >= 0) return Start + R;
        Q = Stop - N + 1;
      }
      for (const int64_t Straddling = std::min(Last, Start + FBlockSize - 1); Q <= Straddling; ++Q)
        if ((At(Q) | P.Mask[0]) == P.Value[0] && MatchesAt(P, Q)) return Q;
    }
    return -1;
  }

private:
  struct TBlock {
    int64_t Index = -1;
    std::vector<uint8_t> Bytes;
  };

  const uint8_t* Block(int64_t Index) {
    TBlock& B = FBlocks[static_cast<size_t>(Index) % FBlocks.size()];
    if (B.Index != Index) Load(B, Index);
    return B.Bytes.data();
  }

  void Load(TBlock& B, int64_t Index) {
    const int64_t From = Index << FBlockBits;
    const int64_t Want = std::min(FBlockSize, FLimit - From);
    // A stream that delivers less than its size promised reads as NULs
    // beyond, rather than as whatever the block held before.
    B.Bytes.assign(static_cast<size_t>(FBlockSize), 0);
    // Marked empty until it is whole, so that a read error (or a pump that
    // throws) leaves no half-read block behind for a later look-up.
    B.Index = -1;
    FStream.SetPosition(From);
    for (int64_t Got = 0; Got < Want;) {
      const int64_t N = FStream.Read(B.Bytes.data() + Got, Want - Got);
      if (N <= 0) break;
      Got += N;
    }
    B.Index = Index;
    FMeter.Account(Want);
  }

  TStream& FStream;
  int64_t FLimit;
  scan::TPumpMeter& FMeter;
  const int32_t FBlockBits;
  const int64_t FBlockSize;
  std::array<TBlock, 4> FBlocks;
};

// ---------------------------------------------------------------------------
// Tokens compiled for matching.

enum class TKind : uint8_t { Const, Marker, Star, Any, Never };

struct TStep {
  TKind Kind = TKind::Never;
  bool Floating = false;   // searched forward from where the matching stands
  bool WordBound = false;  // ... and only inside the current word
  bool Last = false;
  int64_t Length = 0;           // bytes it takes when it matches
  scan::TBytePattern Anchored;  // for a literal that must match where it stands
  scan::TBytePattern Searched;  // for a literal searched forward
  // The floating token that the fixed continuation after a match of this
  // one reaches, and how many bytes after this token's first byte it is
  // reached; -1 when the continuation is fixed to the end.
  int32_t NextFloating = -1;
  int64_t NextOffset = 0;
  // Known failures: searched from any position in [FailFrom, FailTo], this
  // floating token has no occurrence with a continuation that matches.
  int64_t FailFrom = kUnbounded;
  int64_t FailTo = -1;

  bool KnownToFail(int64_t P) const { return FailFrom <= P && P <= FailTo; }
};

std::vector<TStep> Compile(const TQVXWCTemplateTokens& Tokens, size_t First, bool Floating, bool AcrossWords,
                           bool MatchCase) {
  std::vector<TStep> Steps(Tokens.size());
  for (size_t I = First; I < Tokens.size(); ++I) {
    const TQVXWCTemplateToken& T = Tokens[I];
    TStep& S = Steps[I];
    const bool Floats = I == First ? Floating : Tokens[I - 1].TokenType == ttAnySymbols;
    const bool Across = I == First ? AcrossWords : !Floats;
    S.Last = I + 1 == Tokens.size();
    switch (T.TokenType) {
      case ttConst:
        S.Kind = TKind::Const;
        S.Length = static_cast<int64_t>(T.Value.size());
        S.Floating = Floats;
        S.WordBound = Floats && S.Kind == TKind::Const && !Across;
        // An empty literal is never found by a forward search.
        if (Floats && S.Length == 0) {
          S.Kind = TKind::Never;
          S.Floating = S.WordBound = false;
        }
        break;
      case ttSeparator:
        S.Kind = TKind::Marker;
        S.Length = 1;
        S.Floating = Floats;
        break;
      case ttAnySymbols: S.Kind = TKind::Star; break;
      case ttAnySymbol:
        S.Kind = TKind::Any;
        S.Length = 1;
        break;
      default: S.Kind = TKind::Never; break;
    }
    if (S.Kind == TKind::Const) {
      if (S.Floating)
        S.Searched = scan::MakePattern(T.Value, MatchCase ? scan::TFold::Exact : scan::TFold::TextOnly);
      else
        S.Anchored = scan::MakePattern(T.Value, MatchCase ? scan::TFold::Exact : scan::TFold::Both);
    }
  }
  return Steps;
}

bool OpensFrame(const TStep& S) { return S.Floating && !(S.Kind == TKind::Marker && S.Last); }

// The floating token reached from token I on, Offset bytes having been
// taken before it, and the bytes taken until it is reached.
std::pair<int32_t, int64_t> FixedReach(const std::vector<TStep>& Steps, size_t I, int64_t Offset) {
  for (; I < Steps.size(); ++I) {
    const TStep& S = Steps[I];
    if (S.Floating) return OpensFrame(S) ? std::pair{static_cast<int32_t>(I), Offset} : std::pair{-1, Offset};
    if (S.Kind == TKind::Never) break;
    Offset += S.Length;
  }
  return {-1, Offset};
}

void LinkFloatingTokens(std::vector<TStep>& Steps, size_t First) {
  for (size_t I = First; I < Steps.size(); ++I)
    if (OpensFrame(Steps[I]))
      std::tie(Steps[I].NextFloating, Steps[I].NextOffset) = FixedReach(Steps, I + 1, Steps[I].Length);
}

// ---------------------------------------------------------------------------
// The matcher.

enum class TEndKind { Matched, Failed, Floats };

// Where a fixed run of tokens ended.
struct TEnd {
  TEndKind Kind;
  size_t Token = 0;       // Floats: the floating token reached
  int64_t Pos = 0;        // Floats: where it is searched from; Failed: where the stream goes back
                          // to; Matched by a final floating marker: where the marker matched
  int64_t EndPos = 0;     // Matched
  int64_t StreamPos = 0;  // Matched: where the stream stands
};

struct TOutcome {
  bool Matched = false;
  int64_t Start = 0;
  int64_t EndPos = 0;
  int64_t StreamPos = 0;
};

template <class TText>
class TMatcher {
public:
  TMatcher(TText& Text, std::vector<TStep>& Steps) : X(Text), Steps(Steps), Limit(Text.Limit()) {}

  // Tokens from I on matched at P, up to the first floating token.
  TEnd Fixed(size_t I, int64_t P) {
    for (;; ++I) {
      if (I >= Steps.size()) return {TEndKind::Matched, I, P, P, P};
      const TStep& S = Steps[I];
      if (S.Floating) {
        if (S.Kind == TKind::Marker && S.Last) {
          // Nothing follows the marker: the first separator ahead ends the
          // match, or else the end of the text does.
          const int64_t Sep = P < Limit ? X.FindSeparator(P, Limit) : -1;
          if (Sep >= 0) return {TEndKind::Matched, I, Sep, Sep + 1, Sep + 1};
          const int64_t End = std::max(P, Limit);
          return {TEndKind::Matched, I, End, End + 1, End};
        }
        return {TEndKind::Floats, I, P};
      }
      switch (S.Kind) {
        case TKind::Star: break;
        case TKind::Any:
          if (P >= Limit) return {TEndKind::Failed, I, P};
          ++P;
          break;
        case TKind::Marker:
          if (P < Limit && scan::IsSeparator(X.At(P)))
            ++P;
          else if (P >= Limit && S.Last)
            return {TEndKind::Matched, I, P, P + 1, P};
          else
            return {TEndKind::Failed, I, P};
          break;
        case TKind::Const:
          if (S.Length > 0 && (P + S.Length > Limit || !X.MatchesAt(S.Anchored, P))) return {TEndKind::Failed, I, P};
          P += S.Length;
          break;
        case TKind::Never: return {TEndKind::Failed, I, P};
      }
    }
  }

  // InternalFindWildcard from token First at P.
  TOutcome Match(size_t First, int64_t P) {
    FEntry = First;
    const TEnd E = Fixed(First, P);
    // A final floating marker is no frame of its own; when it is the first
    // token, where it matched is the answer.
    const TStep& S = Steps[First];
    const bool MarkerOnly = S.Floating && S.Kind == TKind::Marker && S.Last;
    return Run(E, MarkerOnly ? E.Pos : P);
  }

  // FindWildcard from P: the leading marker's candidates are the places
  // right after a separator at or after P, and the start of the text.
  TOutcome Find(int64_t P, bool StartOfText) {
    FEntry = 0;
    Stack.clear();
    TFrame Top;
    Top.IsTop = true;
    Top.Next = P + 1;
    Top.StartOfText = StartOfText;
    Stack.push_back(Top);
    std::tie(FTopNextFloating, FTopNextOffset) = FixedReach(Steps, 1, 0);
    FTopLiteral = Steps.size() > 1 && Steps[1].Kind == TKind::Const && Steps[1].Length > 0;
    int64_t Start = 0;
    TEnd E = Advance(Start);
    return Run(E, Start);
  }

  // Where the byte-by-byte matcher leaves the stream when matching from
  // token First at P fails: the fixed run up to the first floating token is
  // the same for every try, and a floating token fails only when its last
  // forward search does.
  int64_t FailurePosition(size_t First, int64_t P) {
    const TEnd E = Fixed(First, P);
    if (E.Kind != TEndKind::Floats) return E.Pos;
    const TStep& S = Steps[E.Token];
    if (E.Pos >= Limit) return E.Pos;
    if (!S.WordBound) return Limit;
    const int64_t Sep = X.FindSeparator(E.Pos, Limit);
    if (Sep < 0) return Limit;
    return scan::PositionAfterSeparator(
        S.Searched, [this](int64_t Q) { return X.At(Q); }, E.Pos, Sep);
  }

private:
  struct TFrame {
    bool IsTop = false;
    bool StartOfText = false;  // top: offset 0 is still to be tried
    size_t Token = 0;
    int64_t Query = 0;         // where the search for the token began
    int64_t Next = 0;          // the first place still to try
    int64_t CandidateEnd = 0;  // occurrences begin before this
    int64_t StretchEnd = 0;    // a failure holds for [Query, StretchEnd]
  };

  TOutcome Run(TEnd E, int64_t Start) {
    for (;;) {
      if (E.Kind == TEndKind::Matched) return {true, Start, E.EndPos, E.StreamPos};
      if (E.Kind == TEndKind::Floats && !Steps[E.Token].KnownToFail(E.Pos)) Open(E.Token, E.Pos);
      if (Stack.empty()) return {};
      E = Advance(Start);
    }
  }

  void Open(size_t K, int64_t Y) {
    const TStep& S = Steps[K];
    TFrame F;
    F.Token = K;
    F.Query = F.Next = Y;
    F.StretchEnd = kUnbounded;
    if (S.Kind == TKind::Marker) {
      F.CandidateEnd = Limit;
    } else if (S.WordBound) {
      const int64_t Sep = SeparatorFrom(Y);
      F.CandidateEnd = (Sep >= 0 ? Sep : Limit) - S.Length + 1;
      if (Sep >= 0) F.StretchEnd = Sep;
    } else {
      F.CandidateEnd = Limit - S.Length + 1;
    }
    // Occurrences from where the token already failed in this stretch are
    // known not to lead anywhere.
    if (S.FailTo == F.StretchEnd && S.FailFrom > Y) F.CandidateEnd = std::min(F.CandidateEnd, S.FailFrom);
    Stack.push_back(F);
  }

  void Close(const TFrame& F) {
    if (F.IsTop) return;
    TStep& S = Steps[F.Token];
    if (S.FailTo == F.StretchEnd) {
      S.FailFrom = std::min(S.FailFrom, F.Query);
    } else {
      S.FailFrom = F.Query;
      S.FailTo = F.StretchEnd;
    }
  }

  // The next candidate of frame F at or after F.Next, or -1: for a token
  // frame the first byte of an occurrence, for the top the match start.
  int64_t NextCandidate(TFrame& F) {
    if (F.IsTop) {
      if (F.StartOfText) {
        F.StartOfText = false;
        return 0;
      }
      if (!FTopLiteral) {
        const int64_t Sep = X.FindSeparator(F.Next - 1, Limit);
        return Sep >= 0 ? Sep + 1 : -1;
      }
      // Only separators followed by the first literal can start a match, so
      // the literal is searched and the byte before it tested. An occurrence
      // inside a word rules out the rest of that word as well.
      const TStep& S = Steps[1];
      for (int64_t From = F.Next;;) {
        const int64_t Q = X.FindPattern(S.Anchored, From, Limit);
        if (Q < 0 || scan::IsSeparator(X.At(Q - 1))) return Q;
        const int64_t Sep = SeparatorFrom(Q);
        if (Sep < 0) return -1;
        From = Sep + 1;
      }
    }
    const TStep& S = Steps[F.Token];
    if (F.Next >= F.CandidateEnd) return -1;
    if (S.Kind == TKind::Marker) return X.FindSeparator(F.Next, F.CandidateEnd);
    return X.FindPattern(S.Searched, F.Next, F.CandidateEnd - 1 + S.Length);
  }

  // Tries the next candidate of the innermost frame, closing the frame when
  // none is left.
  TEnd Advance(int64_t& Start) {
    TFrame& F = Stack.back();
    const int32_t NextFloating = F.IsTop ? FTopNextFloating : Steps[F.Token].NextFloating;
    const int64_t NextOffset = F.IsTop ? FTopNextOffset : Steps[F.Token].NextOffset;
    for (;;) {
      const int64_t Q = NextCandidate(F);
      if (Q < 0) {
        Close(F);
        Stack.pop_back();
        return {TEndKind::Failed};
      }
      if (NextFloating >= 0) {
        // Every candidate whose continuation would search the next floating
        // token inside its known failure fails; jump past them all.
        const TStep& N = Steps[static_cast<size_t>(NextFloating)];
        if (N.KnownToFail(Q + NextOffset)) {
          F.Next = std::max(Q + 1, std::min(N.FailTo, Limit + 1) - NextOffset + 1);
          continue;
        }
      }
      F.Next = Q + 1;
      if (F.IsTop) {
        Start = Q;
        return Fixed(1, Q);
      }
      if (F.Token == FEntry) Start = Q;
      return Fixed(F.Token + 1, Q + Steps[F.Token].Length);
    }
  }

  // The first separator at or after Y, or -1; the last word looked at is
  // remembered, as the frames of one word all ask for its end.
  int64_t SeparatorFrom(int64_t Y) {
    const bool InWord = FWordFrom >= 0 && Y >= FWordFrom && (FWordSep < 0 || Y <= FWordSep);
    if (InWord) return FWordSep;
    FWordFrom = Y;
    FWordSep = Y < Limit ? X.FindSeparator(Y, Limit) : -1;
    return FWordSep;
  }

  TText& X;
  std::vector<TStep>& Steps;
  const int64_t Limit;
  std::vector<TFrame> Stack;
  size_t FEntry = 0;
  int32_t FTopNextFloating = -1;
  int64_t FTopNextOffset = 0;
  bool FTopLiteral = false;
  int64_t FWordFrom = -1;
  int64_t FWordSep = -1;
};

bool PositionInRange(int64_t P) { return P >= 0; }

// Runs Body with the text of Stream: its block when it has one.
template <class TBody>
auto WithText(TStream& Stream, int64_t Limit, scan::TPumpMeter& Meter, int32_t BlockBits, TBody&& Body) {
  if (auto* Memory = dynamic_cast<TCustomMemoryStream*>(&Stream)) {
    TMemoryText Text(*Memory, Limit, Meter);
    return Body(Text);
  }
  TStreamText Text(Stream, Limit, Meter, std::clamp(BlockBits, 4, 30));
  return Body(Text);
}

}  // namespace

int64_t QVXKTWildcardMatch(TStream& Stream, const TQVXWCTemplateTokens& Tokens, int32_t TokenIndex, int64_t& EndPos,
                           bool Floating, bool AcrossWords, bool MatchCase, int32_t StreamBlockBits) {
  const int64_t P = Stream.Position();
  EndPos = P;
  if (!PositionInRange(P) || TokenIndex < 0) return -1;
  const size_t First = static_cast<size_t>(TokenIndex);
  if (First >= Tokens.size()) return P;

  scan::TPumpMeter Meter;
  const int64_t Limit = Stream.Size();
  std::vector<TStep> Steps = Compile(Tokens, First, Floating, AcrossWords, MatchCase);
  LinkFloatingTokens(Steps, First);
  int64_t Final = 0;
  const TOutcome R = WithText(Stream, Limit, Meter, StreamBlockBits, [&](auto& Text) {
    TMatcher M(Text, Steps);
    TOutcome O = M.Match(First, P);
    Final = O.Matched ? O.StreamPos : M.FailurePosition(First, P);
    return O;
  });
  Stream.SetPosition(Final);
  if (!R.Matched) return -1;
  EndPos = R.EndPos;
  return R.Start;
}

int64_t QVXKTWildcardFind(const TQVXWCTemplateTokens& Tokens, TStream& Stream, std::string& Found, bool WholeWordsOnly,
                          bool MatchCase, int32_t StreamBlockBits) {
  Found.clear();
  const int64_t P = Stream.Position();
  if (!PositionInRange(P) || Tokens.size() < 2) return -1;

  scan::TPumpMeter Meter;
  const int64_t Limit = Stream.Size();
  std::vector<TStep> Steps = Compile(Tokens, 0, true, true, MatchCase);
  LinkFloatingTokens(Steps, 1);
  const TOutcome R = WithText(Stream, Limit, Meter, StreamBlockBits, [&](auto& Text) {
    TMatcher M(Text, Steps);
    TOutcome O = M.Find(P, P == 0);
    // With whole words an empty match is no word. Only a term of * alone
    // gives one, and then the byte at its start is the separator that ended
    // it, so the search goes on from there (and no longer from the start of
    // the text).
    while (WholeWordsOnly && O.Matched && O.EndPos - 1 <= O.Start) O = M.Find(O.Start, false);
    return O;
  });
  if (!R.Matched) {
    Stream.SetPosition(std::max(P, Limit));
    return -1;
  }
  const int64_t EndPos = R.EndPos - (WholeWordsOnly ? 1 : 0);
  if (R.Start < EndPos) {
    Stream.SetPosition(R.Start);
    // A stream may hand out fewer bytes a read than asked (a pipe does):
    // the whole match is read, so that the text is whole and the stream
    // ends up after it, where the next search goes on.
    Found.resize(static_cast<size_t>(EndPos - R.Start));
    int64_t Got = 0;
    while (Got < EndPos - R.Start) {
      const int64_t N = Stream.Read(Found.data() + Got, EndPos - R.Start - Got);
      if (N <= 0) break;
      Got += N;
    }
    Found.resize(static_cast<size_t>(Got));
  } else {
    Stream.SetPosition(R.StreamPos);
  }
  return R.Start;
}

}  // namespace qvx
