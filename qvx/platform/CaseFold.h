// Unicode simple case folding, as CaseFolding.txt defines it (statuses C
// and S): each character folds to one character, so "Ärger" and "ärger",
// "МИР" and "мир", "K" (U+212A KELVIN SIGN) and "k" fold alike. Full
// foldings that change the number of characters (ß to ss) and the Turkic
// ones (status T) are not made. The tables are generated at build time from
// the Unicode Character Database (tools/unicode_tables.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// The simple case folding of Code; any other code, the codes of invalid
// bytes (Utf8.h) among them, unchanged.
char32_t QVXKTFoldChar(char32_t Code);

// S with each character folded and written back in UTF-8; invalid bytes
// are kept as they stand. The result may be longer or shorter than S
// ("K" U+212A takes three bytes, "k" one).
std::string QVXKTFoldText(std::string_view S);

// Every character whose folding equals Code's, Code included, in code
// order: {"K", "k", U+212A} for "k". A character with no other case gives
// itself alone.
std::vector<char32_t> QVXKTCaseVariants(char32_t Code);

}  // namespace qvx
