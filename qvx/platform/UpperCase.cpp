/*
 * Upper-cases a copy byte by byte; the unsigned char cast keeps bytes above 127 from reaching
 * toupper as negative values.
 */
#include <qvx/platform/UpperCase.h>

#include <cctype>
#include <cstring>

namespace qvx {

char LocaleUpperChar(char C) { return static_cast<char>(std::toupper(static_cast<unsigned char>(C))); }

std::string LocaleUpperCase(const std::string& S) {
  std::string Result(S.c_str(), std::strlen(S.c_str()));
  for (char& C : Result) C = LocaleUpperChar(C);
  return Result;
}

}  // namespace qvx
