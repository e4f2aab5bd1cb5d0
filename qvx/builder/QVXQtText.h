// Moving the library's single-byte text in and out of Qt's widgets.
//
// The library works on bytes, and its scanner treats the codes 192 to 255
// as letters; Latin-1 maps every byte to the character of the same code and
// back, so an expression makes the round trip through the builder's text
// boxes unchanged. A character that Latin-1 cannot hold (typed or pasted
// into the dialog) becomes the control character SUB (26), which the
// expression scanner rejects, rather than Qt's "?", which it would read as a
// wildcard: a syntax error is better than a silently different search.
#pragma once

#include <string>

#include <QString>

namespace qvx {

inline constexpr char QVXKTUnrepresentableChar = '\x1A';

inline QString QVXKTToQString(const std::string& Text) {
  return QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size()));
}

inline std::string QVXKTFromQString(const QString& Text) {
  std::string Bytes;
  Bytes.reserve(static_cast<size_t>(Text.size()));
  for (QChar C : Text) Bytes.push_back(C.unicode() <= 0xFF ? static_cast<char>(C.unicode()) : QVXKTUnrepresentableChar);
  return Bytes;
}

}  // namespace qvx
