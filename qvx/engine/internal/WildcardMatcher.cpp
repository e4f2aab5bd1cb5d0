#include <qvx/engine/internal/WildcardMatcher.h>

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>
#include <vector>

#include <qvx/engine/internal/FoldedPattern.h>
#include <qvx/engine/internal/QVXStreamScan.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/CaseFold.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Utf8.h>
#include <qvx/platform/WordChar.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  const uint8_t* Data() const { return FData; }
  scan::TPumpMeter& Meter() { return FMeter; }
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

  // The cached block that holds byte P, and the offset of its first byte.
  const uint8_t* BlockHolding(int64_t P, int64_t& Start) {
    Start = P & ~(FBlockSize - 1);
    return Block(P >> FBlockBits);
  }
  int64_t BlockSize() const { return FBlockSize; }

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

// The ASCII characters with a case variant outside ASCII ("k" and U+212A
// KELVIN SIGN, "s" and U+017F LONG S).
bool FoldsOutsideAscii(char32_t Code) {
  static const std::array<bool, 128> Table = [] {
    std::array<bool, 128> T{};
    for (char32_t C = 0; C < 128; ++C)
      for (char32_t V : QVXKTCaseVariants(C)) T[C] = T[C] || V >= 0x80;
    return T;
  }();
  return Code >= 0x80 || Table[Code];
}

// A literal of a term compiled for UTF-8 text.
struct TUtf8Literal {
  int64_t Chars = 0;  // characters of the term, and so of every match
  // The byte pattern alone decides where the literal matches: with match
  // case on (exactly), or for an ASCII term whose letters have no case
  // variant outside ASCII (a..z and A..Z alike). Bounded: the match must
  // then also begin and end on character boundaries (a term with bytes
  // from 128 up, which an exact byte match could find inside a character).
  bool Bytewise = false;
  bool Bounded = false;
  scan::TBytePattern Pattern;
  std::optional<scan::TFoldedPattern> Folded;  // otherwise
  // The first two bytes a folded match can begin with (Paired), or the
  // first byte alone when a match may take one byte: at most eight of them,
  // else LeadCount is 0.
  std::array<uint8_t, 8> Leads{};
  std::array<uint8_t, 8> Seconds{};
  int LeadCount = 0;
  bool Paired = false;
  std::string_view Term;  // the token's value, which outlives the search
  bool MatchCase = false;
  int64_t MaxBytes = 0;  // the most bytes a match can take

  TUtf8Literal() = default;
  TUtf8Literal(const std::string& Value, bool Case) : Term(Value), MatchCase(Case) {
    bool Ascii = true, AsciiFolds = true;
    char32_t FirstCode = 0, SecondCode = 0;
    for (size_t At = 0; At < Value.size(); ++Chars) {
      const TQVXKTUtf8Char C = QVXKTDecodeUtf8(Value, At);
      if (Chars == 0) FirstCode = C.Code;
      if (Chars == 1) SecondCode = C.Code;
      if (C.Code >= 0x80) Ascii = false;
      if (!Case && FoldsOutsideAscii(C.Code)) AsciiFolds = false;
      At += static_cast<size_t>(C.Length);
    }
    if (Case || (Ascii && AsciiFolds)) {
      Bytewise = true;
      Bounded = !Ascii;
      Pattern = scan::MakePattern(Value, Case ? scan::TFold::Exact : scan::TFold::Both);
      MaxBytes = Pattern.Length();
    } else {
      Folded.emplace(Value);
      MaxBytes = Folded->MaxLength();
      MakeLeads(FirstCode, SecondCode);
    }
  }

private:
  // Every match begins with the UTF-8 form of a case variant of the first
  // character, followed (when that form is one byte) by the first byte of
  // a variant of the second.
  void MakeLeads(char32_t FirstCode, char32_t SecondCode) {
    std::vector<std::pair<uint8_t, uint8_t>> Found;
    const auto Add = [&](uint8_t A, uint8_t B) {
      if (std::find(Found.begin(), Found.end(), std::pair{A, B}) == Found.end()) Found.emplace_back(A, B);
    };
    const auto Encoded = [](char32_t V) {
      std::string Bytes;
      QVXKTAppendUtf8(Bytes, V);
      return Bytes;
    };
    const std::vector<char32_t> Variants = QVXKTCaseVariants(FirstCode);
    Paired = Chars >= 2;
    for (char32_t V : Variants)
      if (Encoded(V).size() >= 2) Paired = true;
    for (char32_t V : Variants) {
      const std::string Bytes = Encoded(V);
      const uint8_t A = static_cast<uint8_t>(Bytes[0]);
      if (!Paired) {
        Add(A, 0);
      } else if (Bytes.size() >= 2) {
        Add(A, static_cast<uint8_t>(Bytes[1]));
      } else if (Chars >= 2) {
        for (char32_t W : QVXKTCaseVariants(SecondCode)) Add(A, static_cast<uint8_t>(Encoded(W)[0]));
      } else {
        Found.clear();  // a one-byte match beside matches of more: no pairs
        break;
      }
    }
    if (Found.empty() || Found.size() > Leads.size()) {
      LeadCount = 0;
      return;
    }
    LeadCount = static_cast<int>(Found.size());
    for (size_t K = 0; K < Found.size(); ++K) std::tie(Leads[K], Seconds[K]) = Found[K];
  }
};

// The first place in D[From, To) that begins with one of L's leads (and
// its second byte, when paired), or To.
int64_t FindLead(const TUtf8Literal& L, const uint8_t* D, int64_t From, int64_t To) {
  int64_t Q = From;
  const size_t N = static_cast<size_t>(L.LeadCount);
#if defined(__SSE2__)
  std::array<__m128i, 8> First, Second;
  for (size_t K = 0; K < N; ++K) {
    First[K] = _mm_set1_epi8(static_cast<char>(L.Leads[K]));
    Second[K] = _mm_set1_epi8(static_cast<char>(L.Seconds[K]));
  }
  for (; Q + 17 <= To; Q += 16) {
    const __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(D + Q));
    const __m128i Y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(D + Q + 1));
    __m128i Any = _mm_setzero_si128();
    for (size_t K = 0; K < N; ++K) {
      const __m128i Hit = _mm_cmpeq_epi8(X, First[K]);
      Any = _mm_or_si128(Any, L.Paired ? _mm_and_si128(Hit, _mm_cmpeq_epi8(Y, Second[K])) : Hit);
    }
    if (const int Mask = _mm_movemask_epi8(Any)) return Q + __builtin_ctz(static_cast<unsigned>(Mask));
  }
#endif
  for (; Q < To; ++Q)
    for (size_t K = 0; K < N; ++K)
      if (D[Q] == L.Leads[K] && (!L.Paired || (Q + 1 < To && D[Q + 1] == L.Seconds[K]))) return Q;
  return To;
}

struct TStep {
  TKind Kind = TKind::Never;
  bool Floating = false;   // searched forward from where the matching stands
  bool WordBound = false;  // ... and only inside the current word
  bool Last = false;
  int64_t Length = 0;           // bytes (in UTF-8 text: characters) it takes when it matches
  scan::TBytePattern Anchored;  // for a literal that must match where it stands
  scan::TBytePattern Searched;  // for a literal searched forward
  TUtf8Literal Literal;         // for a literal in UTF-8 text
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
                           bool MatchCase, TQVXKTTextKind TextKind) {
  const bool Utf8 = TextKind == TQVXKTTextKind::Utf8;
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
        if (Utf8) S.Literal = TUtf8Literal(T.Value, MatchCase);
        S.Length = Utf8 ? S.Literal.Chars : static_cast<int64_t>(T.Value.size());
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
    if (S.Kind == TKind::Const && !Utf8) {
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
  int64_t MarkerAt = 0;   // Matched, UTF-8: where a final separator marker matched
};

struct TOutcome {
  bool Matched = false;
  int64_t Start = 0;
  int64_t EndPos = 0;
  int64_t StreamPos = 0;
  int64_t MarkerAt = 0;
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

// ---------------------------------------------------------------------------
// UTF-8: characters over the same texts. Positions stay byte offsets; the
// matcher only ever stands on character boundaries (a position inside a
// character is first moved on to the next one), so a match never begins
// or ends inside a character.

// The ASCII word characters (WordChar.h: letters, digits and "_", the only
// ASCII connector punctuation); the tests check the table against
// QVXKTIsWordChar.
constexpr std::array<bool, 128> kAsciiWord = [] {
  std::array<bool, 128> T{};
  for (int C = '0'; C <= '9'; ++C) T[C] = true;
  for (int C = 'A'; C <= 'Z'; ++C) T[C] = true;
  for (int C = 'a'; C <= 'z'; ++C) T[C] = true;
  T['_'] = true;
  return T;
}();

// The first byte of D[From, To) that is no ASCII word character (a byte
// from 128 up included), or To: words are mostly ASCII, and this passes
// over them 16 bytes at a time.
int64_t SkipAsciiWord(const uint8_t* D, int64_t From, int64_t To) {
  int64_t Q = From;
#if defined(__SSE2__)
  // Signed comparisons: the bytes from 128 up are negative and fall in no
  // range.
  const __m128i Case = _mm_set1_epi8(0x20), BeforeA = _mm_set1_epi8('a' - 1), AfterZ = _mm_set1_epi8('z' + 1),
                Before0 = _mm_set1_epi8('0' - 1), After9 = _mm_set1_epi8('9' + 1), Low = _mm_set1_epi8('_');
  for (; Q + 16 <= To; Q += 16) {
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(D + Q));
    const __m128i Folded = _mm_or_si128(B, Case);
    const __m128i Letter = _mm_and_si128(_mm_cmpgt_epi8(Folded, BeforeA), _mm_cmpgt_epi8(AfterZ, Folded));
    const __m128i Digit = _mm_and_si128(_mm_cmpgt_epi8(B, Before0), _mm_cmpgt_epi8(After9, B));
    const __m128i Word = _mm_or_si128(_mm_or_si128(Letter, Digit), _mm_cmpeq_epi8(B, Low));
    const unsigned Other = ~static_cast<unsigned>(_mm_movemask_epi8(Word)) & 0xFFFFu;
    if (Other != 0) return Q + __builtin_ctz(Other);
  }
#endif
  while (Q < To && D[Q] < 0x80 && kAsciiWord[D[Q]]) ++Q;
  return Q;
}

template <class TText>
class TUtf8Chars {
  static constexpr bool kMemory = std::is_same_v<TText, TMemoryText>;

public:
  explicit TUtf8Chars(TText& Text) : X(Text), Limit(Text.Limit()) {}

  TText& Text() { return X; }

  // The character at P < Limit.
  TQVXKTUtf8Char At(int64_t P) {
    const uint8_t B0 = X.At(P);
    if (B0 < 0x80) return {B0, 1, true};
    const size_t Avail = static_cast<size_t>(std::min<int64_t>(4, Limit - P));
    if constexpr (kMemory) {
      return QVXKTDecodeUtf8(X.Data() + P, Avail);
    } else {
      uint8_t B[4] = {B0, 0, 0, 0};
      for (size_t K = 1; K < Avail; ++K) B[K] = X.At(P + static_cast<int64_t>(K));
      return QVXKTDecodeUtf8(B, Avail);
    }
  }

  static bool WordChar(const TQVXKTUtf8Char& C) { return C.Code < 0x80 ? kAsciiWord[C.Code] : QVXKTIsWordChar(C.Code); }

  // The boundary after the character at P < Limit.
  int64_t Next(int64_t P) {
    const uint8_t B0 = X.At(P);
    return P + (B0 < 0x80 ? 1 : At(P).Length);
  }

  // The start of the character that holds byte P < Limit.
  int64_t Start(int64_t P) {
    if (!QVXKTIsUtf8Continuation(X.At(P))) return P;
    for (int64_t From = P - 1; From >= 0 && From >= P - 3; --From) {
      if (QVXKTIsUtf8Continuation(X.At(From))) continue;
      const TQVXKTUtf8Char C = At(From);
      return C.Valid && From + C.Length > P ? From : P;
    }
    return P;
  }

  bool IsBoundary(int64_t P) { return P <= 0 || P >= Limit || Start(P) == P; }

  // P, or the boundary after the character P lies inside.
  int64_t AlignUp(int64_t P) {
    if (P <= 0 || P >= Limit) return P;
    const int64_t S = Start(P);
    return S == P ? P : S + At(S).Length;
  }

  // The boundary N characters on from the boundary P, or -1 past the end.
  int64_t Advance(int64_t P, int64_t N) {
    for (; N > 0; --N) {
      if (P >= Limit) return -1;
      P = Next(P);
    }
    return P;
  }

  // The boundary N characters back from the boundary P (the start of the
  // text at most).
  int64_t Retreat(int64_t P, int64_t N) {
    for (; N > 0 && P > 0; --N) P = Start(std::min(P, Limit) - 1);
    return P;
  }

  // The character before the boundary Q > 0 separates words.
  bool SeparatorBefore(int64_t Q) { return !WordChar(At(Start(Q - 1))); }

  // The first separator character that begins in [From, To), From a
  // boundary, with its length; -1 when there is none.
  int64_t FindSeparator(int64_t From, int64_t To, int64_t& Length) {
    if constexpr (kMemory) {
      const uint8_t* D = X.Data();
      scan::TPumpMeter& Meter = X.Meter();
      for (int64_t Q = From; Q < To;) {
        // In steps, so that a long word still pumps the host's messages.
        const int64_t Stop = std::min(To, Q + scan::TPumpMeter::kInterval);
        const int64_t Begin = Q;
        while (Q < Stop) {
          Q = SkipAsciiWord(D, Q, Stop);
          if (Q >= Stop) break;
          const uint8_t B = D[Q];
          if (B < 0x80) {
            Length = 1;
            Meter.Account(Q - Begin);
            return Q;
          } else {
            const TQVXKTUtf8Char C = QVXKTDecodeUtf8(D + Q, static_cast<size_t>(std::min<int64_t>(4, Limit - Q)));
            if (!QVXKTIsWordChar(C.Code)) {
              Length = C.Length;
              Meter.Account(Q - Begin);
              return Q;
            }
            Q += C.Length;
          }
        }
        Meter.Account(Q - Begin);
      }
      return -1;
    } else {
      for (int64_t Q = From; Q < To;) {
        const TQVXKTUtf8Char C = At(Q);
        if (!WordChar(C)) {
          Length = C.Length;
          return Q;
        }
        Q += C.Length;
      }
      return -1;
    }
  }

  // The bytes of the match of L at the boundary Q that ends by To (a
  // boundary or the end of the text), or -1.
  int64_t MatchAt(const TUtf8Literal& L, int64_t Q, int64_t To) {
    if (L.Chars == 0) return 0;
    if constexpr (kMemory) {
      if (!L.Bytewise) return L.Folded->MatchAt(X.Data(), Q, To);
      const int64_t N = L.Pattern.Length();
      if (Q + N > To || !scan::MatchesAt(L.Pattern, X.Data() + Q)) return -1;
      return !L.Bounded || IsBoundary(Q + N) ? N : -1;
    } else {
      int64_t P = Q;
      for (size_t K = 0; K < L.Term.size();) {
        if (P >= To) return -1;
        const TQVXKTUtf8Char C = At(P), T = QVXKTDecodeUtf8(L.Term, K);
        if (L.MatchCase ? C.Code != T.Code : QVXKTFoldChar(C.Code) != QVXKTFoldChar(T.Code)) return -1;
        P += C.Length;
        K += static_cast<size_t>(T.Length);
      }
      return P <= To ? P - Q : -1;
    }
  }

  // The first boundary in [From, To), From a boundary, at which L matches
  // by To; its length goes to Length. -1 when there is none.
  int64_t Find(const TUtf8Literal& L, int64_t From, int64_t To, int64_t& Length) {
    if (L.Chars == 0 || From >= To) return -1;
    if constexpr (kMemory) {
      if (!L.Bytewise && L.LeadCount == 0) {
        const int64_t R = L.Folded->Find(X.Data(), From, To, Length);
        X.Meter().Account((R >= 0 ? R : To) - From);
        return R;
      }
      if (!L.Bytewise) {
        // Only the places that begin as a match must are tried.
        for (int64_t Q = From;; ++Q) {
          Q = FindLead(L, X.Data(), Q, To);
          if (Q >= To) {
            X.Meter().Account(To - From);
            return -1;
          }
          if (IsBoundary(Q)) {
            const int64_t N = L.Folded->MatchAt(X.Data(), Q, To);
            if (N >= 0) {
              X.Meter().Account(Q - From);
              Length = N;
              return Q;
            }
          }
        }
      }
      for (;;) {
        const int64_t Q = scan::FindPatternPumped(X.Meter(), L.Pattern, X.Data(), From, To);
        if (Q < 0) return -1;
        if (!L.Bounded || (IsBoundary(Q) && IsBoundary(Q + L.Pattern.Length()))) {
          Length = L.Pattern.Length();
          return Q;
        }
        From = Q + 1;
      }
    } else {
      // Through the cached blocks as the memory path goes through its
      // block: the byte pattern, or the places that begin as a match must,
      // searched many bytes at a time; a literal with neither is tried at
      // every character.
      if (L.Bytewise) {
        for (;;) {
          const int64_t Q = X.FindPattern(L.Pattern, From, To);
          if (Q < 0) return -1;
          if (!L.Bounded || (IsBoundary(Q) && IsBoundary(Q + L.Pattern.Length()))) {
            Length = L.Pattern.Length();
            return Q;
          }
          From = Q + 1;
        }
      }
      if (L.LeadCount > 0) {
        for (int64_t Q = From; Q < To; ++Q) {
          Q = FindLeadInBlocks(L, Q, To);
          if (Q >= To) return -1;
          if (IsBoundary(Q)) {
            const int64_t N = MatchAt(L, Q, To);
            if (N >= 0) {
              Length = N;
              return Q;
            }
          }
        }
        return -1;
      }
      for (int64_t Q = From; Q < To; Q = Next(Q)) {
        const int64_t N = MatchAt(L, Q, To);
        if (N >= 0) {
          Length = N;
          return Q;
        }
      }
      return -1;
    }
  }

private:
  // FindLead over the cached blocks of a stream: [From, To) block by
  // block, and a pair of lead bytes that straddles two blocks on its own.
  int64_t FindLeadInBlocks(const TUtf8Literal& L, int64_t From, int64_t To) {
    for (int64_t Q = From; Q < To;) {
      int64_t Start = 0;
      const uint8_t* D = X.BlockHolding(Q, Start);
      const int64_t Stop = std::min(To, Start + X.BlockSize());
      const int64_t R = FindLead(L, D, Q - Start, Stop - Start);
      if (R < Stop - Start) return Start + R;
      if (L.Paired && Stop < To) {
        const int64_t P = Stop - 1;
        const uint8_t A = X.At(P), B = X.At(P + 1);
        for (int K = 0; K < L.LeadCount; ++K)
          if (A == L.Leads[static_cast<size_t>(K)] && B == L.Seconds[static_cast<size_t>(K)]) return P;
      }
      Q = Stop;
    }
    return To;
  }

  TText& X;
  const int64_t Limit;
};

// The matcher of TMatcher for UTF-8 text: the same frames, remembered
// failures and skips, with ? and the separator markers taking one
// character, literals compared by character (folded with match case off)
// and the skips counted in characters.
template <class TText>
class TUtf8Matcher {
public:
  TUtf8Matcher(TText& Text, std::vector<TStep>& Steps) : C(Text), Steps(Steps), Limit(Text.Limit()) {}

  TUtf8Chars<TText>& Chars() { return C; }

  // Tokens from I on matched at the boundary P, up to the first floating
  // token.
  TEnd Fixed(size_t I, int64_t P) {
    for (;; ++I) {
      if (I >= Steps.size()) return {TEndKind::Matched, I, P, P, P, P};
      const TStep& S = Steps[I];
      if (S.Floating) {
        if (S.Kind == TKind::Marker && S.Last) {
          int64_t Length = 0;
          const int64_t Sep = P < Limit ? C.FindSeparator(P, Limit, Length) : -1;
          if (Sep >= 0) return {TEndKind::Matched, I, Sep, Sep + Length, Sep + Length, Sep};
          const int64_t End = std::max(P, Limit);
          return {TEndKind::Matched, I, End, End + 1, End, End};
        }
        return {TEndKind::Floats, I, P};
      }
      switch (S.Kind) {
        case TKind::Star: break;
        case TKind::Any:
          if (P >= Limit) return {TEndKind::Failed, I, P};
          P = C.Next(P);
          break;
        case TKind::Marker:
          if (P < Limit) {
            const TQVXKTUtf8Char Ch = C.At(P);
            if (C.WordChar(Ch)) return {TEndKind::Failed, I, P};
            if (S.Last) return {TEndKind::Matched, I, P, P + Ch.Length, P + Ch.Length, P};
            P += Ch.Length;
          } else if (S.Last) {
            return {TEndKind::Matched, I, P, P + 1, P, P};
          } else {
            return {TEndKind::Failed, I, P};
          }
          break;
        case TKind::Const:
          if (S.Length > 0) {
            const int64_t N = C.MatchAt(S.Literal, P, Limit);
            if (N < 0) return {TEndKind::Failed, I, P};
            P += N;
          }
          break;
        case TKind::Never: return {TEndKind::Failed, I, P};
      }
    }
  }

  TOutcome Match(size_t First, int64_t P) {
    FEntry = First;
    const TEnd E = Fixed(First, P);
    const TStep& S = Steps[First];
    const bool MarkerOnly = S.Floating && S.Kind == TKind::Marker && S.Last;
    return Run(E, MarkerOnly ? E.Pos : P);
  }

  // FindWildcard from the boundary P: the leading marker's candidates are
  // the separators that begin at or after P, and the start of the text.
  TOutcome Find(int64_t P, bool StartOfText) {
    FEntry = 0;
    Stack.clear();
    TFrame Top;
    Top.IsTop = true;
    Top.Next = P;
    Top.StartOfText = StartOfText;
    Stack.push_back(Top);
    std::tie(FTopNextFloating, FTopNextOffset) = FixedReach(Steps, 1, 0);
    FTopLiteral = Steps.size() > 1 && Steps[1].Kind == TKind::Const && Steps[1].Length > 0;
    int64_t Start = 0;
    TEnd E = Advance(Start);
    return Run(E, Start);
  }

  // Where the matching from token First at the boundary P leaves the stream
  // when it fails: where the fixed run failed, or where the last search of
  // the first floating token stopped (after the separator that ended its
  // word, or at the end).
  int64_t FailurePosition(size_t First, int64_t P) {
    const TEnd E = Fixed(First, P);
    if (E.Kind != TEndKind::Floats) return E.Pos;
    if (E.Pos >= Limit) return E.Pos;
    if (!Steps[E.Token].WordBound) return Limit;
    int64_t Length = 0;
    const int64_t Sep = C.FindSeparator(E.Pos, Limit, Length);
    return Sep < 0 ? Limit : Sep + Length;
  }

private:
  struct TFrame {
    bool IsTop = false;
    bool StartOfText = false;
    size_t Token = 0;
    int64_t Query = 0;       // where the search for the token began
    int64_t Next = 0;        // the first boundary still to try (the top: where its separator may begin)
    int64_t StartEnd = 0;    // occurrences begin before this
    int64_t To = 0;          // ... and end by this
    int64_t StretchEnd = 0;  // a failure holds for [Query, StretchEnd]
  };

  TOutcome Run(TEnd E, int64_t Start) {
    for (;;) {
      if (E.Kind == TEndKind::Matched) return {true, Start, E.EndPos, E.StreamPos, E.MarkerAt};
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
    F.StartEnd = F.To = Limit;
    if (S.Kind != TKind::Marker && S.WordBound) {
      const int64_t Sep = SeparatorFrom(Y);
      if (Sep >= 0) F.StartEnd = F.To = F.StretchEnd = Sep;
    }
    if (S.FailTo == F.StretchEnd && S.FailFrom > Y) F.StartEnd = std::min(F.StartEnd, S.FailFrom);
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

  // The next candidate of frame F, or -1: for a token frame the first byte
  // of an occurrence (its length to Length), for the top the match start.
  int64_t NextCandidate(TFrame& F, int64_t& Length) {
    if (F.IsTop) {
      if (F.StartOfText) {
        F.StartOfText = false;
        return 0;
      }
      if (F.Next >= Limit) return -1;
      if (!FTopLiteral) {
        const int64_t Sep = C.FindSeparator(F.Next, Limit, Length);
        return Sep >= 0 ? Sep + Length : -1;
      }
      // Only separators followed by the first literal can start a match, so
      // the literal is searched and the character before it tested. An
      // occurrence inside a word rules out the rest of that word as well.
      const TStep& S = Steps[1];
      for (int64_t From = C.Next(F.Next);;) {
        const int64_t Q = C.Find(S.Literal, From, Limit, Length);
        if (Q < 0 || C.SeparatorBefore(Q)) return Q;
        const int64_t Sep = SeparatorFrom(Q);
        if (Sep < 0) return -1;
        From = C.Next(Sep);
      }
    }
    const TStep& S = Steps[F.Token];
    if (F.Next >= F.StartEnd) return -1;
    if (S.Kind == TKind::Marker) return C.FindSeparator(F.Next, F.StartEnd, Length);
    // An occurrence that begins before StartEnd ends within its longest
    // match of it, so the search need not look further.
    int64_t To = F.To;
    if (F.StartEnd < To) To = std::min(To, C.AlignUp(F.StartEnd - 1 + S.Literal.MaxBytes));
    const int64_t Q = C.Find(S.Literal, F.Next, To, Length);
    return Q >= F.StartEnd ? -1 : Q;
  }

  TEnd Advance(int64_t& Start) {
    TFrame& F = Stack.back();
    const int32_t NextFloating = F.IsTop ? FTopNextFloating : Steps[F.Token].NextFloating;
    // Characters from a candidate's first character to the next floating
    // token.
    const int64_t NextOffset = F.IsTop ? FTopNextOffset : Steps[F.Token].NextOffset;
    for (;;) {
      int64_t Length = 0;
      const int64_t Q = NextCandidate(F, Length);
      if (Q < 0) {
        Close(F);
        Stack.pop_back();
        return {TEndKind::Failed};
      }
      if (NextFloating >= 0) {
        const TStep& N = Steps[static_cast<size_t>(NextFloating)];
        if (N.FailTo >= 0) {
          const int64_t Landing =
              F.IsTop ? C.Advance(Q, NextOffset) : C.Advance(Q + Length, NextOffset - Steps[F.Token].Length);
          if (Landing >= 0 && N.KnownToFail(Landing)) {
            // Every later candidate lands further on, inside the known
            // failure until it lands past its end: skip to the first that
            // does.
            if (N.FailTo >= Limit) {
              F.Next = kUnbounded;
            } else {
              const int64_t Past = C.Retreat(C.Next(N.FailTo), NextOffset);
              F.Next = F.IsTop ? std::max(Q, C.Retreat(Past, 1)) : std::max(C.Next(Q), Past);
            }
            continue;
          }
        }
      }
      if (F.IsTop) {
        F.Next = Q;
        Start = Q;
        return Fixed(1, Q);
      }
      F.Next = C.Next(Q);
      if (F.Token == FEntry) Start = Q;
      return Fixed(F.Token + 1, Q + Length);
    }
  }

  int64_t SeparatorFrom(int64_t Y) {
    const bool InWord = FWordFrom >= 0 && Y >= FWordFrom && (FWordSep < 0 || Y <= FWordSep);
    if (InWord) return FWordSep;
    FWordFrom = Y;
    int64_t Length = 0;
    FWordSep = Y < Limit ? C.FindSeparator(Y, Limit, Length) : -1;
    return FWordSep;
  }

  TUtf8Chars<TText> C;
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
  if (auto* Memory = Stream.AsMemory()) {
    TMemoryText Text(*Memory, Limit, Meter);
    return Body(Text);
  }
  TStreamText Text(Stream, Limit, Meter, std::clamp(BlockBits, 4, 30));
  return Body(Text);
}

}  // namespace

int64_t QVXKTWildcardMatch(TStream& Stream, const TQVXWCTemplateTokens& Tokens, int32_t TokenIndex, int64_t& EndPos,
                           bool Floating, bool AcrossWords, bool MatchCase, TQVXKTTextKind Kind,
                           int32_t StreamBlockBits) {
  const int64_t P = Stream.Position();
  EndPos = P;
  if (!PositionInRange(P) || TokenIndex < 0) return -1;
  const size_t First = static_cast<size_t>(TokenIndex);
  if (First >= Tokens.size()) return P;

  scan::TPumpMeter Meter;
  const int64_t Limit = Stream.Size();
  std::vector<TStep> Steps = Compile(Tokens, First, Floating, AcrossWords, MatchCase, Kind);
  LinkFloatingTokens(Steps, First);
  int64_t Final = 0;
  const TOutcome R = WithText(Stream, Limit, Meter, StreamBlockBits, [&](auto& Text) {
    if (Kind == TQVXKTTextKind::Utf8) {
      TUtf8Matcher M(Text, Steps);
      const int64_t From = M.Chars().AlignUp(P);
      TOutcome O = M.Match(First, From);
      Final = O.Matched ? O.StreamPos : M.FailurePosition(First, From);
      return O;
    }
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

struct TQVXKTWildcardPlan::TSteps {
  std::vector<TStep> Steps;
};

TQVXKTWildcardPlan::TQVXKTWildcardPlan(TQVXWCTemplateTokens Tokens, bool WholeWordsOnly, bool MatchCase,
                                       TQVXKTTextKind Kind)
    : FTokens(std::move(Tokens)),
      FWholeWordsOnly(WholeWordsOnly),
      FMatchCase(MatchCase),
      FKind(Kind),
      FSteps(std::make_unique<TSteps>()) {
  // The UTF-8 literals point into FTokens, which stays where it is.
  FSteps->Steps = Compile(FTokens, 0, true, true, MatchCase, Kind);
  LinkFloatingTokens(FSteps->Steps, 1);
}

TQVXKTWildcardPlan::~TQVXKTWildcardPlan() = default;

int64_t QVXKTWildcardFind(const TQVXWCTemplateTokens& Tokens, TStream& Stream, std::string& Found, bool WholeWordsOnly,
                          bool MatchCase, TQVXKTTextKind Kind, int32_t StreamBlockBits) {
  Found.clear();
  if (!PositionInRange(Stream.Position()) || Tokens.size() < 2) return -1;
  TQVXKTWildcardPlan Plan(Tokens, WholeWordsOnly, MatchCase, Kind);
  return QVXKTWildcardFind(Plan, Stream, Found, StreamBlockBits);
}

int64_t QVXKTWildcardFind(TQVXKTWildcardPlan& Plan, TStream& Stream, std::string& Found, int32_t StreamBlockBits) {
  Found.clear();
  const int64_t P = Stream.Position();
  if (!PositionInRange(P) || Plan.FTokens.size() < 2) return -1;
  const bool WholeWordsOnly = Plan.FWholeWordsOnly;
  const TQVXKTTextKind Kind = Plan.FKind;

  scan::TPumpMeter Meter;
  const int64_t Limit = Stream.Size();
  // The failures a search remembers hold for its text only.
  std::vector<TStep>& Steps = Plan.FSteps->Steps;
  for (TStep& S : Steps) {
    S.FailFrom = kUnbounded;
    S.FailTo = -1;
  }
  const TOutcome R = WithText(Stream, Limit, Meter, StreamBlockBits, [&](auto& Text) {
    if (Kind == TQVXKTTextKind::Utf8) {
      TUtf8Matcher M(Text, Steps);
      TOutcome O = M.Find(M.Chars().AlignUp(P), P == 0);
      // An empty word ends where it begins: the character there is the
      // separator that ended it, from which the search goes on.
      while (WholeWordsOnly && O.Matched && O.MarkerAt <= O.Start) O = M.Find(O.Start, false);
      if (WholeWordsOnly) O.EndPos = O.MarkerAt + 1;
      return O;
    }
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
