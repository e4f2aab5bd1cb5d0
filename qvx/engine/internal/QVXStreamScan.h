// Scanning primitives over one block of memory, for the term matchers.
//
// The stream search (Qvxstrsupp) and the wildcard matcher (WildcardMatcher)
// are defined byte by byte on a TStream; when the stream is a
// TCustomMemoryStream they search its block with these routines instead,
// which answer the same questions many bytes at a time (SSE2 on x86-64).
//
// A term byte matches a text byte c when (c | Mask) == Value. That one test
// covers the three ways the matchers compare: exactly, with the text's a..z
// folded to upper case (the term as it stands), and with both sides folded.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qvx::scan {

// The separator characters: the control characters, the blank, most
// punctuation and 166. Digits, letters, '_', '~', 127 and the rest of the
// upper half are not.
inline constexpr std::array<bool, 256> kSeparator = [] {
  std::array<bool, 256> T{};
  for (int C = 0; C <= 47; ++C) T[C] = true;
  for (int C = 58; C <= 64; ++C) T[C] = true;
  for (int C = 91; C <= 94; ++C) T[C] = true;
  T[96] = true;
  for (int C = 123; C <= 125; ++C) T[C] = true;
  T[166] = true;
  return T;
}();

inline bool IsSeparator(uint8_t C) { return kSeparator[C]; }

// How the text's letters and the term's letters are compared.
enum class TFold {
  Exact,     // byte for byte
  TextOnly,  // the text's a..z count as A..Z; the term is taken as it stands
  Both,      // a..z and A..Z are one letter on both sides
};

// A term compiled for one way of comparing.
struct TBytePattern {
  std::vector<uint8_t> Mask;
  std::vector<uint8_t> Value;
  // Some term byte matches no text byte at all (a lower-case letter when
  // only the text is folded), so the term occurs nowhere.
  bool Impossible = false;

  int64_t Length() const { return static_cast<int64_t>(Value.size()); }
};

TBytePattern MakePattern(std::string_view Term, TFold Fold);

// P matches the bytes at At (which must hold P.Length() bytes).
inline bool MatchesAt(const TBytePattern& P, const uint8_t* At) {
  if (P.Impossible) return false;
  for (size_t K = 0; K < P.Value.size(); ++K)
    if ((At[K] | P.Mask[K]) != P.Value[K]) return false;
  return true;
}

// Where the byte-by-byte scan for P that is confined to a word (scanning
// from From, no occurrence lying before the separator at Separator) leaves
// the stream when it stops at that separator. The separator is read by the
// first candidate start whose bytes up to it match P's beginning; if it
// does not match P's next byte either, that candidate is abandoned, which
// sends the stream back to the byte after the candidate's start before the
// scan stops. Otherwise the stream is just after the separator. ByteAt(Q)
// gives the text's byte at Q.
template <class TByteAt>
int64_t PositionAfterSeparator(const TBytePattern& P, TByteAt&& ByteAt, int64_t From, int64_t Separator) {
  for (int64_t S = From > Separator - P.Length() + 1 ? From : Separator - P.Length() + 1; S < Separator; ++S) {
    bool Prefix = true;
    for (int64_t K = 0; Prefix && S + K < Separator; ++K)
      Prefix = (ByteAt(S + K) | P.Mask[static_cast<size_t>(K)]) == P.Value[static_cast<size_t>(K)];
    if (!Prefix) continue;
    const size_t K = static_cast<size_t>(Separator - S);
    return (ByteAt(Separator) | P.Mask[K]) == P.Value[K] ? Separator + 1 : S + 1;
  }
  return Separator + 1;
}

// The first separator in Text[From, To), or -1.
int64_t FindSeparator(const uint8_t* Text, int64_t From, int64_t To);

// The first Q in [From, To - P.Length()] at which P matches, or -1: every
// byte of an occurrence lies before To.
int64_t FindPattern(const TBytePattern& P, const uint8_t* Text, int64_t From, int64_t To);

// Services the host's message pump at the start of a search and then once
// for every 64 Ki units of work that the search accounts for (bytes scanned,
// list entries combined, joined or sorted), so that a long search over
// memory keeps the application as responsive as a byte-by-byte one, and a
// pump hook that raises ends it within one interval.
class TPumpMeter {
public:
  static constexpr int64_t kInterval = int64_t(64) << 10;

  // Pumps once, for the start of a search.
  TPumpMeter();
  // Counts Units of work as done, pumping for every kInterval crossed.
  void Account(int64_t Units) {
    FPending += Units;
    if (FPending >= kInterval) Pump();
  }

private:
  void Pump();
  int64_t FPending = 0;
};

// FindSeparator and FindPattern over a long range in steps of at most
// TPumpMeter::kInterval, accounting each step to Meter.
int64_t FindSeparatorPumped(TPumpMeter& Meter, const uint8_t* Text, int64_t From, int64_t To);
int64_t FindPatternPumped(TPumpMeter& Meter, const TBytePattern& P, const uint8_t* Text, int64_t From, int64_t To);

}  // namespace qvx::scan
