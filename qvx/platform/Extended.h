// The 80-bit extended-precision float of the binary filer: 64-bit
// significand with an explicit integer bit, 15-bit exponent biased by 16383,
// sign bit; stored little-endian in 10 bytes.
//
// The conversions are written out bit by bit, so they are exact wherever
// long double is at least as wide as the value (the x87 format on x86-64,
// which is exactly this one), and round to nearest where it is narrower.
#pragma once

#include <array>
#include <cstdint>

namespace qvx {

using TExtended80 = std::array<uint8_t, 10>;

TExtended80 EncodeExtended(long double Value);
long double DecodeExtended(const TExtended80& Bytes);

}  // namespace qvx
