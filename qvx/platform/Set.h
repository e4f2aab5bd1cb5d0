// A set over a small enumeration, as a bit set: member n is bit n, so a set
// has the integer value the framework gives it (0x153 for the builder's
// default options).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace qvx {

template <typename Enum, typename Bits = uint16_t>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<Enum> Members) {
    for (Enum M : Members) FBits = static_cast<Bits>(FBits | Bit(M));
  }
  static constexpr TSet FromBits(Bits Value) {
    TSet S;
    S.FBits = Value;
    return S;
  }

  constexpr Bits ToBits() const { return FBits; }
  constexpr bool Contains(Enum M) const { return (FBits & Bit(M)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr void Include(Enum M) { FBits = static_cast<Bits>(FBits | Bit(M)); }
  constexpr void Exclude(Enum M) { FBits = static_cast<Bits>(FBits & ~Bit(M)); }

  constexpr TSet operator+(TSet O) const { return FromBits(static_cast<Bits>(FBits | O.FBits)); }
  constexpr TSet operator-(TSet O) const { return FromBits(static_cast<Bits>(FBits & ~O.FBits)); }
  constexpr TSet operator*(TSet O) const { return FromBits(static_cast<Bits>(FBits & O.FBits)); }
  constexpr bool operator==(const TSet&) const = default;

private:
  static constexpr Bits Bit(Enum M) { return static_cast<Bits>(Bits(1) << static_cast<unsigned>(M)); }
  Bits FBits = 0;
};

}  // namespace qvx
