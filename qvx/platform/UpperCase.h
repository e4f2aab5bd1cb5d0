// Upper-casing of single-byte text under the process's locale.
//
// Each byte goes through toupper of the C library, so the process's LC_CTYPE
// decides which national letters map (the "C" locale maps a..z only). The
// text ends at its first NUL, as a zero-terminated string would.
#pragma once

#include <string>

namespace qvx {

char LocaleUpperChar(char C);
std::string LocaleUpperCase(const std::string& S);

}  // namespace qvx
