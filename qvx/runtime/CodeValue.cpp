/*
 * Converts a code value to an integer or to text by switching on its kind. A string bound for an
 * integer is trimmed, tried as a decimal integer and then as a floating number, which shares the
 * rounding and range check of plain doubles. Conversions that fail end in one helper that throws
 * and does not return.
 */
#include <qvx/runtime/CodeValue.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include <qvx/platform/Exceptions.h>

namespace qvx {

namespace {

[[noreturn]] void CastError(const char* From, const char* To) {
  throw EConvertError(std::string("Could not convert variant of type (") + From + ") into type (" + To + ")");
}

// The range is checked on the rounded value: 2147483647.5 rounds (half to
// even) to 2147483648, which no longer fits.
int32_t RoundToInteger(double D) {
  const double R = std::nearbyint(D);  // default rounding: half to even
  // NaN compares false with both bounds, so without the isfinite test it would reach the cast,
  // where the result is undefined.
  if (!std::isfinite(R) || R < -2147483648.0 || R > 2147483647.0) CastError("Double", "Integer");
  return static_cast<int32_t>(R);
}

std::string FloatText(double D) {
  char Buf[64];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3.
  std::snprintf(Buf, sizeof Buf, "%.15g", D);
  return Buf;
}

}  // namespace

int32_t CodeToInteger(const TCodeValue& V) {
  switch (CodeKind(V)) {
    case TCodeKind::ckEmpty: return 0;
    case TCodeKind::ckInteger: return std::get<int32_t>(V);
    case TCodeKind::ckFloat: return RoundToInteger(std::get<double>(V));
    case TCodeKind::ckString: {
      const std::string& S = std::get<std::string>(V);
      // Leading and trailing blanks are allowed, as the framework's parser does.
      size_t B = S.find_first_not_of(' '), E = S.find_last_not_of(' ');
      // A blank or zero-length string raises, although an empty value reads as 0.
      if (B == std::string::npos) CastError("String", "Integer");
      std::string T = S.substr(B, E - B + 1);
      errno = 0;
      char* End = nullptr;
      long long N = std::strtoll(T.c_str(), &End, 10);
      if (End != nullptr && *End == '\0' && errno == 0 && N >= INT32_MIN && N <= INT32_MAX)
        return static_cast<int32_t>(N);
      // Second try for text the integer parse refused: "2.5" stops at the point there, parses here
      // as 2.5 and rounds to 2.
      double D = std::strtod(T.c_str(), &End);
      if (End != nullptr && *End == '\0' && !T.empty()) return RoundToInteger(D);
      CastError("String", "Integer");
    }
    case TCodeKind::ckPositionList: CastError("Array Integer", "Integer");
  }
  CastError("Unknown", "Integer");
}

std::string CodeToString(const TCodeValue& V) {
  switch (CodeKind(V)) {
    case TCodeKind::ckEmpty: return std::string();
    case TCodeKind::ckInteger: return std::to_string(std::get<int32_t>(V));
    case TCodeKind::ckFloat: return FloatText(std::get<double>(V));
    case TCodeKind::ckString: return std::get<std::string>(V);
    case TCodeKind::ckPositionList: CastError("Array Integer", "String");
  }
  CastError("Unknown", "String");
}

}  // namespace qvx
