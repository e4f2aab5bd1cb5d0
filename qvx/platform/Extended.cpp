/*
 * Takes a long double apart with frexp and puts it back together with ldexp, so neither direction
 * depends on how the host lays the type out in memory. Zero, infinity and NaN never reach the
 * scaling of normal numbers.
 */
#include <qvx/platform/Extended.h>

#include <cmath>
#include <limits>

namespace qvx {

TExtended80 EncodeExtended(long double Value) {
  uint16_t SignExp = std::signbit(Value) ? 0x8000 : 0;
  uint64_t Mantissa = 0;
  long double A = std::fabs(Value);
  if (std::isnan(Value)) {
    SignExp |= 0x7FFF;
    Mantissa = 0xC000000000000000ull;
  } else if (std::isinf(Value)) {
    SignExp |= 0x7FFF;
    Mantissa = 0x8000000000000000ull;
  } else if (A != 0) {
    int E;
    long double F = std::frexp(A, &E);  // A = F * 2^E, F in [0.5, 1)
    // 1.0 comes out of frexp as 0.5 * 2^1, so E is 1, Biased is 16383 and the mantissa is 2^63,
    // the integer bit alone.
    int Biased = E - 1 + 16383;         // the integer bit carries 2^(E-1)
    if (Biased >= 1) {
      Mantissa = static_cast<uint64_t>(std::ldexp(F, 64));
      SignExp |= static_cast<uint16_t>(Biased);
    } else {
      // Denormal: exponent field 0 means 2^-16382 with no integer bit.
      Mantissa = static_cast<uint64_t>(std::ldexp(A, 16382 + 63));
    }
  }
  TExtended80 B{};
  for (int I = 0; I < 8; ++I) B[I] = static_cast<uint8_t>(Mantissa >> (8 * I));
  B[8] = static_cast<uint8_t>(SignExp);
  B[9] = static_cast<uint8_t>(SignExp >> 8);
  return B;
}

long double DecodeExtended(const TExtended80& B) {
  uint64_t Mantissa = 0;
  for (int I = 0; I < 8; ++I) Mantissa |= static_cast<uint64_t>(B[I]) << (8 * I);
  uint16_t SignExp = static_cast<uint16_t>(B[8] | (B[9] << 8));
  bool Negative = (SignExp & 0x8000) != 0;
  int Exp = SignExp & 0x7FFF;
  long double R;
  if (Exp == 0x7FFF) {
    // The shift drops the integer bit, so the fraction alone tells infinity from NaN.
    R = (Mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                             : std::numeric_limits<long double>::quiet_NaN();
  } else if (Exp == 0) {
    R = std::ldexp(static_cast<long double>(Mantissa), -16382 - 63);
  } else {
    // The mantissa counts as a whole number, hence the extra 63: for 1.0, 2^63 * 2^-63.
    R = std::ldexp(static_cast<long double>(Mantissa), Exp - 16383 - 63);
  }
  return Negative ? -R : R;
}

}  // namespace qvx
