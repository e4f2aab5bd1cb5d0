// The text model: how the bytes of expressions and texts are read as
// characters.
//
// "UTF-8" (the default) reads them as Unicode characters written in UTF-8:
// any byte from 128 up belongs to a word of the expression language, case
// folds as Unicode's simple case folding (CaseFold.h), words are made of
// letters, marks, digits and connector punctuation (WordChar.h), and an
// invalid byte stands for itself (Utf8.h).
//
// The name of a single-byte character set ("Latin-1", "Windows-1252",
// "KOI8-R", any set the C library's iconv knows whose every character is
// one byte) keeps the single-byte rules: the scanner's word class holds the
// codes 192 to 255, text is upper-cased byte by byte under the process's
// locale (UpperCase.h), and words are delimited by the separator table of
// the string helpers. The name says what the bytes are, for showing them.
#pragma once

#include <cstdint>
#include <string>

namespace qvx {

inline constexpr const char* QVXKTUtf8TextModel = "UTF-8";

enum class TQVXKTTextKind : uint8_t { Utf8, SingleByte };

// The kind of the model Name: Utf8 for "UTF-8" (and its spellings "utf8",
// "utf-8" in any case), SingleByte for the name of a single-byte character
// set; raises EConvertError naming Name for anything else.
TQVXKTTextKind QVXKTTextKindOf(const std::string& Name);

}  // namespace qvx
