// What a word is made of in UTF-8 text: letters, marks, digits and
// connector punctuation (general categories L, M, N and Pc of the Unicode
// Character Database, as regular-expression engines read \w). Every other
// character separates words: blanks, control characters, punctuation such
// as "~", "“", "«" and "—", symbols. The codes of invalid bytes (Utf8.h)
// separate words too. The table is generated at build time
// (tools/unicode_tables.cpp).
#pragma once

namespace qvx {

bool QVXKTIsWordChar(char32_t Code);

}  // namespace qvx
