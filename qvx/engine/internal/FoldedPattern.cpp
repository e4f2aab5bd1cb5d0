#include <qvx/engine/internal/FoldedPattern.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <qvx/platform/CaseFold.h>
#include <qvx/platform/Utf8.h>
#include <qvx/platform/WordChar.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QVX_FOLD_AVX2 1
#endif

namespace qvx::scan {

namespace {

// Blocks of starts that are searched one way or the other: small enough that
// a lead byte of an odd variant sends only its neighbourhood down the
// careful way, large enough that the test for one costs next to nothing.
constexpr int64_t kBlock = int64_t(16) << 10;

inline bool IsContinuation(uint8_t B) { return (B & 0xC0) == 0x80; }

inline TQVXKTUtf8Char Decode(const uint8_t* Text, int64_t At, int64_t To) {
  if (Text[At] < 0x80) return {Text[At], 1, true};
  return QVXKTDecodeUtf8(Text + At, static_cast<size_t>(To - At));
}

// How often a byte is likely to stand in a text at any one place, roughly:
// the lead bytes of a script and lower-case letters repeat, continuation
// bytes spread over sixty-four values.
int ByteWeight(uint8_t B) {
  if ((B >= 'a' && B <= 'z') || B == ' ') return 8;
  if (B < 0x80) return 3;
  if (B < 0xC0) return 2;
  if (B <= 0xF4) return 10;
  return 1;
}

// The start of the valid sequence before At (not before Floor) that holds
// At, or -1 when At begins a character.
int64_t EnclosingStart(const uint8_t* Text, int64_t Floor, int64_t At, int64_t To, int& Length) {
  if (!IsContinuation(Text[At])) return -1;
  for (int64_t B = At - 1; B >= Floor && B >= At - 3; --B) {
    if (IsContinuation(Text[B])) continue;
    const TQVXKTUtf8Char C = Decode(Text, B, To);
    if (C.Valid && B + C.Length > At) {
      Length = C.Length;
      return B;
    }
    return -1;
  }
  return -1;
}

inline bool BeginsChar(const uint8_t* Text, int64_t Floor, int64_t At, int64_t To) {
  int Length = 0;
  return EnclosingStart(Text, Floor, At, To, Length) < 0;
}

template <class TVerify>
int64_t ScanScalar(const uint8_t* Text, int64_t Q, int64_t Last, const int64_t* Offsets, const uint8_t (*Values)[4],
                   const int* Counts, int Probes, TVerify& Verify) {
  for (; Q < Last; ++Q) {
    bool Pass = true;
    for (int K = 0; Pass && K < Probes; ++K) {
      const uint8_t B = Text[Q + Offsets[K]];
      bool Any = false;
      for (int V = 0; V < Counts[K]; ++V) Any |= B == Values[K][V];
      Pass = Any;
    }
    if (Pass && Verify(Q)) return Q;
  }
  return -1;
}

#if defined(QVX_FOLD_AVX2)
bool HaveAvx2() {
  static const bool Have = __builtin_cpu_supports("avx2");
  return Have;
}

template <class TVerify>
__attribute__((target("avx2"))) int64_t ScanWide(const uint8_t* Text, int64_t& Q, int64_t Last, const int64_t* Offsets,
                                                 const uint8_t (*Values)[4], const int* Counts, int Probes,
                                                 TVerify& Verify) {
  __m256i V[2][4];
  for (int K = 0; K < Probes; ++K)
    for (int I = 0; I < 4; ++I) V[K][I] = _mm256_set1_epi8(static_cast<char>(Values[K][I < Counts[K] ? I : 0]));
  for (; Q + 32 <= Last; Q += 32) {
    __m256i All = _mm256_set1_epi8(-1);
    for (int K = 0; K < Probes; ++K) {
      const __m256i X = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Text + Q + Offsets[K]));
      __m256i Any = _mm256_cmpeq_epi8(X, V[K][0]);
      for (int I = 1; I < Counts[K]; ++I) Any = _mm256_or_si256(Any, _mm256_cmpeq_epi8(X, V[K][I]));
      All = _mm256_and_si256(All, Any);
    }
    unsigned Bits = static_cast<unsigned>(_mm256_movemask_epi8(All));
    while (Bits != 0) {
      const int64_t At = Q + __builtin_ctz(Bits);
      if (Verify(At)) return At;
      Bits &= Bits - 1;
    }
  }
  return -1;
}
#endif

// The starts in [Q, Last) that pass every probe, in order, until Verify
// accepts one; a probe reads the byte at a start plus its offset, and every
// such byte must be readable.
template <class TVerify>
int64_t Scan(const uint8_t* Text, int64_t Q, int64_t Last, const int64_t* Offsets, const uint8_t (*Values)[4],
             const int* Counts, int Probes, TVerify&& Verify) {
#if defined(QVX_FOLD_AVX2)
  if (HaveAvx2()) {
    if (const int64_t R = ScanWide(Text, Q, Last, Offsets, Values, Counts, Probes, Verify); R >= 0) return R;
  }
#endif
#if defined(__SSE2__)
  {
    __m128i V[2][4];
    for (int K = 0; K < Probes; ++K)
      for (int I = 0; I < 4; ++I) V[K][I] = _mm_set1_epi8(static_cast<char>(Values[K][I < Counts[K] ? I : 0]));
    for (; Q + 16 <= Last; Q += 16) {
      __m128i All = _mm_set1_epi8(-1);
      for (int K = 0; K < Probes; ++K) {
        const __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + Q + Offsets[K]));
        __m128i Any = _mm_cmpeq_epi8(X, V[K][0]);
        for (int I = 1; I < Counts[K]; ++I) Any = _mm_or_si128(Any, _mm_cmpeq_epi8(X, V[K][I]));
        All = _mm_and_si128(All, Any);
      }
      unsigned Bits = static_cast<unsigned>(_mm_movemask_epi8(All));
      while (Bits != 0) {
        const int64_t At = Q + __builtin_ctz(Bits);
        if (Verify(At)) return At;
        Bits &= Bits - 1;
      }
    }
  }
#endif
  return ScanScalar(Text, Q, Last, Offsets, Values, Counts, Probes, Verify);
}

}  // namespace

TFoldedPattern::TFoldedPattern(std::string_view Term, bool FoldCase) : FFoldCase(FoldCase) {
  // Per character: its encodings of the primary length and the rest.
  std::vector<std::vector<std::string>> Primary;
  std::vector<std::string> FirstVariants;
  bool Ascii = true;
  std::string AsciiTerm;
  for (size_t At = 0; At < Term.size();) {
    const TQVXKTUtf8Char C = QVXKTDecodeUtf8(Term, At);
    const char32_t F = Fold(C.Code);
    FFolded.push_back(F);
    std::vector<char32_t> Variants{C.Code};
    if (C.Valid && FoldCase) Variants = QVXKTCaseVariants(F);
    std::string Own;
    QVXKTAppendUtf8(Own, F);
    std::vector<std::string>& Mine = Primary.emplace_back();
    int64_t Lo = 4, Hi = 1;
    for (char32_t V : Variants) {
      std::string E;
      QVXKTAppendUtf8(E, V);
      const int64_t N = static_cast<int64_t>(E.size());
      Lo = std::min(Lo, N);
      Hi = std::max(Hi, N);
      if (FFolded.size() == 1) FirstVariants.push_back(E);
      if (E.size() == Own.size())
        Mine.push_back(E);
      else {
        if (std::find(FOddLeads.begin(), FOddLeads.end(), static_cast<uint8_t>(E[0])) == FOddLeads.end())
          FOddLeads.push_back(static_cast<uint8_t>(E[0]));
        const std::pair<uint8_t, uint8_t> Pair{static_cast<uint8_t>(E[0]),
                                               E.size() > 1 ? static_cast<uint8_t>(E[1]) : 0};
        if (E.size() > 1 && std::find(FOddPairs.begin(), FOddPairs.end(), Pair) == FOddPairs.end())
          FOddPairs.push_back(Pair);
      }
    }
    FMin += Lo;
    FMax += Hi;
    FPrimary += static_cast<int64_t>(Own.size());
    if (Own.size() != 1 || static_cast<uint8_t>(Own[0]) >= 0x80) Ascii = false;
    AsciiTerm += Own;
    At += static_cast<size_t>(C.Length);
  }
  if (FFolded.empty()) return;

  FAscii = Ascii;
  if (FAscii) FBytes = MakePattern(AsciiTerm, FoldCase ? TFold::Both : TFold::Exact);

  // The byte places of a primary match, each with its values; the two
  // likeliest to be rare are probed, as far apart as the choice allows.
  std::vector<TProbe> Places;
  for (const std::vector<std::string>& Encodings : Primary) {
    const size_t Bytes = Encodings.front().size();
    for (size_t J = 0; J < Bytes; ++J) {
      TProbe P;
      P.Offset = static_cast<int64_t>(Places.size());
      bool Fits = true;
      for (const std::string& E : Encodings) {
        const uint8_t B = static_cast<uint8_t>(E[J]);
        if (std::find(P.Values.begin(), P.Values.begin() + P.Count, B) != P.Values.begin() + P.Count) continue;
        if (P.Count == 4) {
          Fits = false;
          break;
        }
        P.Values[static_cast<size_t>(P.Count++)] = B;
      }
      if (!Fits) P.Count = 0;
      Places.push_back(P);
    }
  }
  auto Weight = [](const TProbe& P) {
    int W = 0;
    for (int I = 0; I < P.Count; ++I) W += ByteWeight(P.Values[static_cast<size_t>(I)]);
    return P.Count == 0 ? 1 << 20 : W;
  };
  int Best = -1;
  for (size_t I = 0; I < Places.size(); ++I)
    if (Places[I].Count > 0 && (Best < 0 || Weight(Places[I]) < Weight(Places[static_cast<size_t>(Best)])))
      Best = static_cast<int>(I);
  if (Best >= 0) {
    FProbes.push_back(Places[static_cast<size_t>(Best)]);
    int Second = -1;
    auto Distance = [&](size_t I) { return std::abs(static_cast<int>(I) - Best); };
    for (size_t I = 0; I < Places.size(); ++I) {
      if (static_cast<int>(I) == Best || Places[I].Count == 0) continue;
      if (Second < 0) {
        Second = static_cast<int>(I);
        continue;
      }
      const int A = Weight(Places[I]), B = Weight(Places[static_cast<size_t>(Second)]);
      if (A < B || (A == B && Distance(I) > Distance(static_cast<size_t>(Second)))) Second = static_cast<int>(I);
    }
    if (Second >= 0) FProbes.push_back(Places[static_cast<size_t>(Second)]);
  }

  for (const std::string& E : FirstVariants) {
    const uint8_t B = static_cast<uint8_t>(E[0]);
    if (FFirstByte[B]) continue;
    FFirstByte[B] = true;
    if (FFirstProbe.Count < 4) FFirstProbe.Values[static_cast<size_t>(FFirstProbe.Count)] = B;
    ++FFirstProbe.Count;
  }
  if (FFirstProbe.Count > 4) FFirstProbe.Count = 0;
}

char32_t TFoldedPattern::Fold(char32_t Code) const {
  if (!FFoldCase) return Code;
  if (Code < 0x80) return Code >= 'A' && Code <= 'Z' ? Code + 32 : Code;
  return QVXKTFoldChar(Code);
}

int64_t TFoldedPattern::MatchAt(const uint8_t* Text, int64_t At, int64_t To) const {
  if (FFolded.empty()) return -1;
  int64_t Q = At;
  for (char32_t F : FFolded) {
    if (Q >= To) return -1;
    const TQVXKTUtf8Char C = Decode(Text, Q, To);
    if (Fold(C.Code) != F) return -1;
    Q += C.Length;
  }
  return Q - At;
}

bool TFoldedPattern::HoldsOddLead(const uint8_t* Text, int64_t From, int64_t To) const {
  if (To <= From) return false;
  for (uint8_t B : FOddLeads)
    if (std::memchr(Text + From, B, static_cast<size_t>(To - From)) != nullptr) return true;
  return false;
}

int64_t TFoldedPattern::FindPrimary(const uint8_t* Text, int64_t Floor, int64_t From, int64_t Before, int64_t To,
                                    int64_t& Length) const {
  const int64_t Last = std::min(Before, To - FPrimary + 1);
  if (Last <= From) return -1;
  if (FAscii) {
    // Every byte of such a match is ASCII, which neither continues a
    // character nor is continued, and the byte pattern compares exactly
    // what folding compares.
    const int64_t R = FindPattern(FBytes, Text, From, Last - 1 + FPrimary);
    if (R >= 0) Length = FPrimary;
    return R;
  }
  int64_t Offsets[2];
  uint8_t Values[2][4];
  int Counts[2];
  const int Probes = static_cast<int>(FProbes.size());
  for (int K = 0; K < Probes; ++K) {
    Offsets[K] = FProbes[static_cast<size_t>(K)].Offset;
    Counts[K] = FProbes[static_cast<size_t>(K)].Count;
    std::memcpy(Values[K], FProbes[static_cast<size_t>(K)].Values.data(), 4);
  }
  int64_t N = -1;
  const int64_t R = Scan(Text, From, Last, Offsets, Values, Counts, Probes, [&](int64_t At) {
    if (!BeginsChar(Text, Floor, At, To)) return false;
    N = MatchAt(Text, At, To);
    return N >= 0;
  });
  if (R >= 0) Length = N;
  return R;
}

int64_t TFoldedPattern::FindAny(const uint8_t* Text, int64_t Floor, int64_t From, int64_t Before, int64_t To,
                                int64_t& Length) const {
  const int64_t Last = std::min(Before, To - FMin + 1);
  if (Last <= From) return -1;
  int64_t N = -1;
  auto Verify = [&](int64_t At) {
    if (!BeginsChar(Text, Floor, At, To)) return false;
    N = MatchAt(Text, At, To);
    return N >= 0;
  };
  int64_t R = -1;
  if (FFirstProbe.Count > 0) {
    const int64_t Offsets[1] = {0};
    uint8_t Values[1][4];
    std::memcpy(Values[0], FFirstProbe.Values.data(), 4);
    const int Counts[1] = {FFirstProbe.Count};
    R = Scan(Text, From, Last, Offsets, Values, Counts, 1, Verify);
  } else {
    for (int64_t At = From; At < Last && R < 0; ++At)
      if (FFirstByte[Text[At]] && Verify(At)) R = At;
  }
  if (R >= 0) Length = N;
  return R;
}

int64_t TFoldedPattern::FindInBlocks(const uint8_t* Text, int64_t Floor, int64_t From, int64_t Before, int64_t To,
                                     int64_t& Length) const {
  for (int64_t Q = From; Q < Before;) {
    const int64_t End = std::min(Before, Q + kBlock);
    // A match starting in the block reads no byte beyond End + FMax.
    const int64_t R = HoldsOddLead(Text, Q, std::min(To, End + FMax)) ? FindAny(Text, Floor, Q, End, To, Length)
                                                                      : FindPrimary(Text, Floor, Q, End, To, Length);
    if (R >= 0) return R;
    Q = End;
  }
  return -1;
}

#if defined(QVX_FOLD_AVX2)
// An ASCII term with characters of longer variants ("k", "s"): the byte
// pattern's first/last-byte filter runs thirty-two starts at a time while
// the bytes it loads hold none of those variants' lead bytes (other bytes
// from 0x80 up match no byte of the pattern); where they do, those starts
// and the ones before them that a match could reach from go the careful
// way. Q is left at the first start not looked at.
namespace {

// The lanes of X that hold one of the Count lead bytes in Leads, or, with
// AnyHigh, any byte from 0x80 up.
__attribute__((target("avx2"))) inline unsigned LeadLanes(__m256i X, const __m256i* Leads, int Count, bool AnyHigh) {
  if (AnyHigh) return static_cast<unsigned>(_mm256_movemask_epi8(X));
  __m256i Odd = _mm256_cmpeq_epi8(X, Leads[0]);
  for (int K = 1; K < Count; ++K) Odd = _mm256_or_si256(Odd, _mm256_cmpeq_epi8(X, Leads[K]));
  return static_cast<unsigned>(_mm256_movemask_epi8(Odd));
}

// The lanes of the 32 places at At that begin with one of the Count pairs
// of lead and second bytes (At[32] must be readable).
__attribute__((target("avx2"))) inline unsigned PairLanes(const uint8_t* At, const __m256i* Leads,
                                                          const __m256i* Seconds, int Count) {
  const __m256i X = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At));
  const __m256i Y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At + 1));
  __m256i Odd = _mm256_and_si256(_mm256_cmpeq_epi8(X, Leads[0]), _mm256_cmpeq_epi8(Y, Seconds[0]));
  for (int K = 1; K < Count; ++K)
    Odd = _mm256_or_si256(Odd, _mm256_and_si256(_mm256_cmpeq_epi8(X, Leads[K]), _mm256_cmpeq_epi8(Y, Seconds[K])));
  return static_cast<unsigned>(_mm256_movemask_epi8(Odd));
}

}  // namespace

template <bool LeadsFirst>
__attribute__((target("avx2"))) int64_t TFoldedPattern::FindAsciiWide(const uint8_t* Text, int64_t Floor, int64_t& Q,
                                                                      int64_t Last, int64_t To, int64_t& Length) const {
  const int64_t N = FPrimary;
  const __m256i FirstMask = _mm256_set1_epi8(static_cast<char>(FBytes.Mask[0]));
  const __m256i FirstValue = _mm256_set1_epi8(static_cast<char>(FBytes.Value[0]));
  const __m256i LastMask = _mm256_set1_epi8(static_cast<char>(FBytes.Mask[static_cast<size_t>(N - 1)]));
  const __m256i LastValue = _mm256_set1_epi8(static_cast<char>(FBytes.Value[static_cast<size_t>(N - 1)]));
  // The lead bytes of the longer variants, or, when they are many, any byte
  // from 0x80 up.
  const bool AnyHigh = FOddLeads.size() > 4;
  const int OddCount = AnyHigh ? 0 : static_cast<int>(FOddLeads.size());
  __m256i OddV[4];
  for (int K = 0; K < OddCount; ++K) OddV[K] = _mm256_set1_epi8(static_cast<char>(FOddLeads[static_cast<size_t>(K)]));
  auto IsOdd = [&](uint8_t B) {
    return AnyHigh ? B >= 0x80 : std::find(FOddLeads.begin(), FOddLeads.end(), B) != FOddLeads.end();
  };
  // Where high bytes are rare, a block that holds some looks for a longer
  // variant by its first two bytes, when the term is long enough for the
  // second to be readable: a lead byte alone is common in text ("\xE2"
  // begins every dash and curly quote, and the Kelvin sign too), the pair
  // rarely is. Where they are common, the one compare of the lead bytes
  // costs less than the pairs' loads on every block.
  const bool Pairs =
      !AnyHigh && N >= 2 && !FOddPairs.empty() && FOddPairs.size() <= 4 && FOddPairs.size() >= FOddLeads.size();
  const int PairCount = Pairs ? static_cast<int>(FOddPairs.size()) : 0;
  __m256i PairLead[4], PairSecond[4];
  for (int K = 0; K < PairCount; ++K) {
    PairLead[K] = _mm256_set1_epi8(static_cast<char>(FOddPairs[static_cast<size_t>(K)].first));
    PairSecond[K] = _mm256_set1_epi8(static_cast<char>(FOddPairs[static_cast<size_t>(K)].second));
  }
  const int64_t From = Q;
  // The loop keeps its place in a register: a store through Q could alias
  // the vectors the rare paths reach by reference, forcing them reloaded.
  int64_t P = Q;
  for (; P + 32 <= Last; P += 32) {
    const __m256i X = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Text + P));
    const __m256i Y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Text + P + N - 1));
    const __m256i A = _mm256_cmpeq_epi8(_mm256_or_si256(X, FirstMask), FirstValue);
    const __m256i B = _mm256_cmpeq_epi8(_mm256_or_si256(Y, LastMask), LastValue);
    // Where high bytes are common the lead bytes are looked for at once;
    // where they are rare the sign bits alone say whether to look.
    const __m256i Candidates = _mm256_and_si256(A, B);
    // Most steps hold neither: one test of the candidates and the sign bits
    // together lets them through as cheaply as the plain byte scan.
    if (!LeadsFirst && _mm256_movemask_epi8(_mm256_or_si256(Candidates, X)) == 0) continue;
    unsigned High = LeadsFirst ? LeadLanes(X, OddV, OddCount, AnyHigh) : static_cast<unsigned>(_mm256_movemask_epi8(X));
    unsigned Bits = static_cast<unsigned>(_mm256_movemask_epi8(Candidates));
    if ((High | Bits) == 0) continue;
    if (!LeadsFirst && High != 0)
      High = Pairs ? PairLanes(Text + P, PairLead, PairSecond, PairCount) : LeadLanes(X, OddV, OddCount, AnyHigh);
    if (High != 0) {
      const int64_t R = FindInBlocks(Text, Floor, std::max(From, P - FMax), P + 32, To, Length);
      if (R >= 0) return R;
      continue;
    }
    while (Bits != 0) {
      const int64_t At = P + __builtin_ctz(Bits);
      if (N <= 2 || MatchesAt(FBytes, Text + At)) {
        // A match of other variants may begin before this one, with its
        // high bytes past the ones loaded.
        const int64_t Reach = std::min(To, At + FMax);
        for (int64_t K = P + 32; K < Reach; ++K)
          if (IsOdd(Text[K])) return FindInBlocks(Text, Floor, std::max(From, P - FMax), At + 1, To, Length);
        Length = N;
        return At;
      }
      Bits &= Bits - 1;
    }
  }
  // The starts before P are settled but for what a match from before P
  // could reach past it: the rest begins FMax earlier.
  Q = std::max(From, P - FMax);
  return -1;
}
#endif

int64_t TFoldedPattern::FindStarting(const uint8_t* Text, int64_t Floor, int64_t From, int64_t Before, int64_t To,
                                     int64_t& Length) const {
  if (FFolded.empty()) return -1;
  Before = std::min(Before, To);
  if (FOddLeads.empty()) return FindPrimary(Text, Floor, From, Before, To, Length);
#if defined(QVX_FOLD_AVX2)
  if (FAscii && HaveAvx2()) {
    int64_t Q = From;
    const int64_t Last = std::min(Before, To - FPrimary + 1);
    // A sample of the text says which way of looking for lead bytes suits it.
    int Dense = 0;
    for (int64_t K = Q; K + 32 <= std::min(Last, Q + 512); K += 32) {
      uint64_t Words[4];
      std::memcpy(Words, Text + K, 32);
      Dense += ((Words[0] | Words[1] | Words[2] | Words[3]) & 0x8080808080808080ull) != 0;
    }
    const int64_t R = Dense >= 2 ? FindAsciiWide<true>(Text, Floor, Q, Last, To, Length)
                                 : FindAsciiWide<false>(Text, Floor, Q, Last, To, Length);
    if (R >= 0) return R;
    return FindInBlocks(Text, Floor, Q, Before, To, Length);
  }
#endif
  return FindInBlocks(Text, Floor, From, Before, To, Length);
}

int64_t NextCharStart(const uint8_t* Text, int64_t Floor, int64_t At, int64_t To) {
  if (At >= To) return At;
  int Length = 0;
  const int64_t Start = EnclosingStart(Text, Floor, At, To, Length);
  return Start < 0 ? At : Start + Length;
}

int64_t FindNonWordChar(const uint8_t* Text, int64_t From, int64_t To, bool AtEnd, int64_t& Next, int& Length) {
  int64_t Q = From;
  while (Q < To) {
    const uint8_t B = Text[Q];
    TQVXKTUtf8Char C{B, 1, true};
    if (B >= 0x80) {
      // Whether the bytes make a character may depend on bytes not yet read.
      if (!AtEnd && To - Q < 4) break;
      C = QVXKTDecodeUtf8(Text + Q, static_cast<size_t>(To - Q));
    }
    if (!QVXKTIsWordChar(C.Code)) {
      Length = C.Length;
      Next = Q;
      return Q;
    }
    Q += C.Length;
  }
  Next = Q;
  return -1;
}

int64_t FindFoldedPumped(TPumpMeter& Meter, const TFoldedPattern& P, const uint8_t* Text, int64_t Floor, int64_t From,
                         int64_t Before, int64_t To, int64_t& Length) {
  for (int64_t Step = From; Step < Before;) {
    const int64_t End = std::min(Before, Step + TPumpMeter::kInterval);
    const int64_t R = P.FindStarting(Text, Floor, Step, End, To, Length);
    Meter.Account((R >= 0 ? R + 1 : End) - Step);
    if (R >= 0) return R;
    Step = End;
  }
  return -1;
}

}  // namespace qvx::scan
