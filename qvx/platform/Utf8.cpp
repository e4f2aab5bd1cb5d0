/*
 * Converts between UTF-8 bytes and code points, and measures text in characters. The strict
 * decoder is the one judge of validity: prefix checking, counting and finding a character's start
 * all rely on it. An invalid byte has length 1, so scans always move forward.
 */
#include <qvx/platform/Utf8.h>

#include <algorithm>
#include <cstring>

namespace qvx {

TQVXKTUtf8Char QVXKTDecodeUtf8(const uint8_t* P, size_t Avail) {
  const uint8_t B0 = P[0];
  if (B0 < 0x80) return {B0, 1, true};
  const TQVXKTUtf8Char Invalid{QVXKTInvalidByteCode(B0), 1, false};
  int Length;
  char32_t Code;
  char32_t Min;
  // C0 and C1 could begin only overlong forms, and F5 upwards only codes past U+10FFFF, so no
  // branch takes them.
  if (B0 >= 0xC2 && B0 <= 0xDF) {
    Length = 2, Code = B0 & 0x1F, Min = 0x80;
  } else if (B0 >= 0xE0 && B0 <= 0xEF) {
    Length = 3, Code = B0 & 0x0F, Min = 0x800;
  } else if (B0 >= 0xF0 && B0 <= 0xF4) {
    Length = 4, Code = B0 & 0x07, Min = 0x10000;
  } else {
    return Invalid;
  }
  // A sequence cut off by the end of the input makes its lead byte invalid; this test also keeps
  // the loop from reading past Avail.
  if (Avail < static_cast<size_t>(Length)) return Invalid;
  for (int K = 1; K < Length; ++K) {
    if (!QVXKTIsUtf8Continuation(P[K])) return Invalid;
    Code = (Code << 6) | (P[K] & 0x3F);
  }
  // Min rejects overlong forms the lead byte lets through: E0 80 80 gives 0, below 0x800.
  if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return Invalid;
  return {Code, Length, true};
}

void QVXKTAppendUtf8(std::string& S, char32_t Code) {
  // This must come before the surrogate test, which would turn these codes into U+FFFD and lose
  // the byte.
  if (QVXKTIsInvalidByteCode(Code)) {
    S += static_cast<char>(Code - 0xDC00);
    return;
  }
  if ((Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF) Code = 0xFFFD;
  if (Code < 0x80) {
    S += static_cast<char>(Code);
  } else if (Code < 0x800) {
    S += static_cast<char>(0xC0 | (Code >> 6));
    S += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    S += static_cast<char>(0xE0 | (Code >> 12));
    S += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    S += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    S += static_cast<char>(0xF0 | (Code >> 18));
    S += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    S += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    S += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

size_t QVXKTValidUtf8Prefix(std::string_view S) {
  const auto* P = reinterpret_cast<const uint8_t*>(S.data());
  const size_t N = S.size();
  size_t At = 0;
  while (At < N) {
    // Eight ASCII bytes at a time.
    if (At + 8 <= N) {
      uint64_t W;
      std::memcpy(&W, P + At, 8);
      // No high bit set in the word means eight ASCII bytes, whatever the byte order.
      if ((W & 0x8080808080808080ull) == 0) {
        At += 8;
        continue;
      }
    }
    if (P[At] < 0x80) {
      ++At;
      continue;
    }
    const TQVXKTUtf8Char C = QVXKTDecodeUtf8(P + At, N - At);
    if (!C.Valid) return At;
    At += static_cast<size_t>(C.Length);
  }
  return N;
}

size_t QVXKTUtf8CharCount(std::string_view S) {
  const auto* P = reinterpret_cast<const uint8_t*>(S.data());
  size_t Count = 0;
  for (size_t At = 0; At < S.size(); ++Count) At += static_cast<size_t>(QVXKTDecodeUtf8(P + At, S.size() - At).Length);
  return Count;
}

size_t QVXKTUtf8CharStart(std::string_view S, size_t At) {
  if (At >= S.size() || !QVXKTIsUtf8Continuation(static_cast<uint8_t>(S[At]))) return At;
  // A sequence has at most four bytes, so its start is at most three back.
  const size_t Lowest = At >= 3 ? At - 3 : 0;
  for (size_t From = At; From-- > Lowest;) {
    if (QVXKTIsUtf8Continuation(static_cast<uint8_t>(S[From]))) continue;
    const TQVXKTUtf8Char C = QVXKTDecodeUtf8(S, From);
    // The nearest lead byte decides: in E2 82 AC, At 2 gives 0, but in 41 80, At 1 stays 1, since
    // 41 covers only itself.
    return C.Valid && From + static_cast<size_t>(C.Length) > At ? From : At;
  }
  return At;
}

}  // namespace qvx
