// UTF-8, as the library reads and writes it.
//
// Decoding is strict: no overlong forms, no surrogates, nothing above
// U+10FFFF. A byte that does not begin a valid sequence stands for itself:
// it decodes alone, as the code U+DC00 + the byte (a lone low surrogate,
// which no valid sequence gives), so that text of any bytes is a sequence of
// characters, invalid bytes compare only with the same invalid byte, and
// encoding such a code gives the byte back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

struct TQVXKTUtf8Char {
  char32_t Code = 0;
  int Length = 1;     // bytes taken: 1 to 4
  bool Valid = true;  // false: an invalid byte, Code = U+DC00 + the byte
};

// The code that stands for the invalid byte B.
constexpr char32_t QVXKTInvalidByteCode(uint8_t B) { return char32_t(0xDC00) + B; }
// Code stands for an invalid byte (U+DC80..U+DCFF).
constexpr bool QVXKTIsInvalidByteCode(char32_t Code) { return Code >= 0xDC80 && Code <= 0xDCFF; }
// B continues a sequence (10xxxxxx).
constexpr bool QVXKTIsUtf8Continuation(uint8_t B) { return (B & 0xC0) == 0x80; }

// The character at P, of which Avail (at least 1) bytes may be read.
TQVXKTUtf8Char QVXKTDecodeUtf8(const uint8_t* P, size_t Avail);
inline TQVXKTUtf8Char QVXKTDecodeUtf8(std::string_view S, size_t At) {
  return QVXKTDecodeUtf8(reinterpret_cast<const uint8_t*>(S.data()) + At, S.size() - At);
}

// Appends the UTF-8 form of Code; a code of QVXKTIsInvalidByteCode appends
// its byte, a surrogate or a code above U+10FFFF appends U+FFFD.
void QVXKTAppendUtf8(std::string& S, char32_t Code);

// Bytes of the longest prefix of S that is valid UTF-8 (S.size() when all is).
size_t QVXKTValidUtf8Prefix(std::string_view S);
inline bool QVXKTIsValidUtf8(std::string_view S) { return QVXKTValidUtf8Prefix(S) == S.size(); }

// Characters in S, an invalid byte counting as one.
size_t QVXKTUtf8CharCount(std::string_view S);

// The start of the character of S that holds byte At (At itself unless At is
// a continuation byte of a valid sequence that begins before it).
size_t QVXKTUtf8CharStart(std::string_view S, size_t At);

}  // namespace qvx
