#include <qvx/engine/internal/QVXStreamScan.h>

#include <algorithm>

#include <qvx/platform/Application.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QVX_SCAN_AVX2 1
#endif

namespace qvx::scan {

TBytePattern MakePattern(std::string_view Term, TFold Fold) {
  TBytePattern P;
  P.Mask.resize(Term.size());
  P.Value.resize(Term.size());
  for (size_t K = 0; K < Term.size(); ++K) {
    const uint8_t T = static_cast<uint8_t>(Term[K]);
    const bool Upper = T >= 'A' && T <= 'Z';
    const bool Lower = T >= 'a' && T <= 'z';
    uint8_t Mask = 0;
    if (Fold == TFold::Both && (Upper || Lower)) Mask = 0x20;
    if (Fold == TFold::TextOnly && Upper) Mask = 0x20;
    P.Mask[K] = Mask;
    P.Value[K] = static_cast<uint8_t>(T | Mask);
    // A folded text byte is never a..z, so such a term byte matches nothing:
    // no byte ORed with 0xFF gives 0.
    if (Fold == TFold::TextOnly && Lower) {
      P.Impossible = true;
      P.Mask[K] = 0xFF;
      P.Value[K] = 0;
    }
  }
  return P;
}

#if defined(__SSE2__)
namespace {

// Bytes of X in [Lo, Hi], as 0xFF lanes (unsigned: X - Lo <= Hi - Lo).
inline __m128i InRange(__m128i X, uint8_t Lo, uint8_t Hi) {
  const __m128i D = _mm_sub_epi8(X, _mm_set1_epi8(static_cast<char>(Lo)));
  return _mm_cmpeq_epi8(_mm_min_epu8(D, _mm_set1_epi8(static_cast<char>(Hi - Lo))), D);
}

inline __m128i SeparatorLanes(__m128i X) {
  __m128i S = _mm_or_si128(InRange(X, 0, 47), InRange(X, 58, 64));
  S = _mm_or_si128(S, InRange(X, 91, 94));
  S = _mm_or_si128(S, InRange(X, 123, 125));
  S = _mm_or_si128(S, _mm_cmpeq_epi8(X, _mm_set1_epi8(96)));
  return _mm_or_si128(S, _mm_cmpeq_epi8(X, _mm_set1_epi8(static_cast<char>(166))));
}

inline __m128i Load(const uint8_t* At) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(At)); }

}  // namespace
#endif

int64_t FindSeparator(const uint8_t* Text, int64_t From, int64_t To) {
  int64_t Q = From;
#if defined(__SSE2__)
  for (; Q + 16 <= To; Q += 16) {
    const int Bits = _mm_movemask_epi8(SeparatorLanes(Load(Text + Q)));
    if (Bits != 0) return Q + __builtin_ctz(static_cast<unsigned>(Bits));
  }
#endif
  for (; Q < To; ++Q)
    if (IsSeparator(Text[Q])) return Q;
  return -1;
}

#if defined(QVX_SCAN_AVX2)
namespace {

bool HaveAvx2() {
  static const bool Have = __builtin_cpu_supports("avx2");
  return Have;
}

// The first/last-byte filter of FindPattern thirty-two places at a time,
// from Q while a whole step fits before Last; Q is left at the first place
// not looked at. The same candidates in the same order as the narrower
// loops, so the same first occurrence.
__attribute__((target("avx2"))) int64_t FindPatternWide(const TBytePattern& P, const uint8_t* Text, int64_t& Q,
                                                        int64_t Last) {
  const int64_t N = P.Length();
  const __m256i FirstMask = _mm256_set1_epi8(static_cast<char>(P.Mask[0]));
  const __m256i FirstValue = _mm256_set1_epi8(static_cast<char>(P.Value[0]));
  const __m256i LastMask = _mm256_set1_epi8(static_cast<char>(P.Mask[N - 1]));
  const __m256i LastValue = _mm256_set1_epi8(static_cast<char>(P.Value[N - 1]));
  for (; Q + 31 <= Last; Q += 32) {
    const __m256i X = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Text + Q));
    const __m256i Y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Text + Q + N - 1));
    const __m256i A = _mm256_cmpeq_epi8(_mm256_or_si256(X, FirstMask), FirstValue);
    const __m256i B = _mm256_cmpeq_epi8(_mm256_or_si256(Y, LastMask), LastValue);
    unsigned Bits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(A, B)));
    while (Bits != 0) {
      const int64_t At = Q + __builtin_ctz(Bits);
      if (N <= 2 || MatchesAt(P, Text + At)) return At;
      Bits &= Bits - 1;
    }
  }
  return -1;
}

}  // namespace
#endif

int64_t FindPattern(const TBytePattern& P, const uint8_t* Text, int64_t From, int64_t To) {
  const int64_t N = P.Length();
  if (P.Impossible || N == 0) return N == 0 && !P.Impossible && From <= To ? From : -1;
  const int64_t Last = To - N;  // the last place an occurrence may begin
  int64_t Q = From;
#if defined(QVX_SCAN_AVX2)
  if (HaveAvx2()) {
    if (const int64_t At = FindPatternWide(P, Text, Q, Last); At >= 0) return At;
  }
#endif
#if defined(__SSE2__)
  // Only places whose first and last bytes match are compared in full; for
  // a rare term that leaves almost none.
  const __m128i FirstMask = _mm_set1_epi8(static_cast<char>(P.Mask[0]));
  const __m128i FirstValue = _mm_set1_epi8(static_cast<char>(P.Value[0]));
  const __m128i LastMask = _mm_set1_epi8(static_cast<char>(P.Mask[N - 1]));
  const __m128i LastValue = _mm_set1_epi8(static_cast<char>(P.Value[N - 1]));
  for (; Q + 15 <= Last; Q += 16) {
    const __m128i A = _mm_cmpeq_epi8(_mm_or_si128(Load(Text + Q), FirstMask), FirstValue);
    const __m128i B = _mm_cmpeq_epi8(_mm_or_si128(Load(Text + Q + N - 1), LastMask), LastValue);
    unsigned Bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(A, B)));
    while (Bits != 0) {
      const int64_t At = Q + __builtin_ctz(Bits);
      if (N <= 2 || MatchesAt(P, Text + At)) return At;
      Bits &= Bits - 1;
    }
  }
#endif
  for (; Q <= Last; ++Q)
    if (MatchesAt(P, Text + Q)) return Q;
  return -1;
}

TPumpMeter::TPumpMeter() { Application().ProcessMessages(); }

void TPumpMeter::Pump() {
  while (FPending >= kInterval) {
    Application().ProcessMessages();
    FPending -= kInterval;
  }
}

int64_t FindSeparatorPumped(TPumpMeter& Meter, const uint8_t* Text, int64_t From, int64_t To) {
  for (int64_t Step = From; Step < To;) {
    const int64_t End = std::min(To, Step + TPumpMeter::kInterval);
    const int64_t R = FindSeparator(Text, Step, End);
    Meter.Account((R >= 0 ? R + 1 : End) - Step);
    if (R >= 0) return R;
    Step = End;
  }
  return -1;
}

int64_t FindPatternPumped(TPumpMeter& Meter, const TBytePattern& P, const uint8_t* Text, int64_t From, int64_t To) {
  const int64_t N = P.Length();
  const int64_t Last = To - N;
  if (P.Impossible || N == 0) return FindPattern(P, Text, From, To);
  for (int64_t Step = From; Step <= Last;) {
    // Places [Step, End) are tried; their bytes may reach up to To.
    const int64_t End = std::min(Last + 1, Step + TPumpMeter::kInterval);
    const int64_t R = FindPattern(P, Text, Step, End + N - 1);
    Meter.Account((R >= 0 ? R + 1 : End) - Step);
    if (R >= 0) return R;
    Step = End;
  }
  return -1;
}

}  // namespace qvx::scan
