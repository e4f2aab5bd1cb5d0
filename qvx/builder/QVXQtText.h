// Moving the library's text in and out of Qt's widgets.
//
// The library's text is UTF-8 (platform/TextModel.h), and so is every
// conversion here, whatever the text model of the component served: a
// QString holds Unicode, and UTF-8 is the one encoding that takes any of it
// and gives it back unchanged.
//
// Text is not always valid UTF-8: an expression may hold a byte of a
// single-byte set, or a file name's stray byte. Qt's own decoder would put
// U+FFFD in its place and lose the byte, so an invalid byte B becomes the
// lone low surrogate U+DC00 + B (the code the library's decoder gives it,
// platform/Utf8.h), which a text box shows as a replacement mark and which
// comes back as B: the text round-trips byte for byte. Going the other way,
// a lone surrogate that stands for no byte (typed or pasted, and no
// character at all) becomes the control character SUB (26), which the
// expression scanner rejects, rather than "?", which it would read as a
// wildcard: a syntax error is better than a silently different search.
#pragma once

#include <string>

#include <QString>

#include <qvx/platform/Utf8.h>

namespace qvx {

inline constexpr char QVXKTUnrepresentableChar = '\x1A';

inline QString QVXKTToQString(const std::string& Text) {
  // Valid text, by far the usual, goes through Qt's decoder at once.
  if (QVXKTIsValidUtf8(Text)) return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
  QString Result;
  Result.reserve(static_cast<qsizetype>(Text.size()));
  for (size_t I = 0; I < Text.size();) {
    const TQVXKTUtf8Char C = QVXKTDecodeUtf8(Text, I);
    if (C.Valid) {
      const char32_t Code = C.Code;
      Result.append(QString::fromUcs4(&Code, 1));
    } else {
      Result.append(QChar(static_cast<char16_t>(C.Code)));
    }
    I += static_cast<size_t>(C.Length);
  }
  return Result;
}

inline std::string QVXKTFromQString(const QString& Text) {
  std::string Bytes;
  Bytes.reserve(static_cast<size_t>(Text.size()));
  for (qsizetype I = 0; I < Text.size(); ++I) {
    const char16_t U = Text[I].unicode();
    if (QChar::isHighSurrogate(U) && I + 1 < Text.size() && QChar::isLowSurrogate(Text[I + 1].unicode())) {
      QVXKTAppendUtf8(Bytes, QChar::surrogateToUcs4(U, Text[I + 1].unicode()));
      ++I;
    } else if (QVXKTIsInvalidByteCode(U)) {
      Bytes.push_back(static_cast<char>(U - 0xDC00));
    } else if (QChar::isSurrogate(U)) {
      Bytes.push_back(QVXKTUnrepresentableChar);
    } else {
      QVXKTAppendUtf8(Bytes, U);
    }
  }
  return Bytes;
}

}  // namespace qvx
