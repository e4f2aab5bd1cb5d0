// QVXKTNearJoin and QVXKTNearSet against the nested loop that defines them
// (tests/support/NearJoinReference.h).
//
// Input: the NEAR distance (four bytes, signed, little-endian), one byte
// giving how many of the offsets that follow belong to A, then offsets of
// one to eight bytes each (a length byte, then that many bytes of a signed
// little-endian value), so that both small gaps and offsets near the ends
// of the 64-bit range are frequent. The lists hold at most 256 offsets.
//
// Promised: the same list as the reference, in the same order, for any
// two lists (sorted or not) and any distance; and QVXKTNearSet gives the
// offsets of that list, ascending and each once.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <qvx/engine/internal/NearJoin.h>

#include "FuzzSupport.h"
#include "support/NearJoinReference.h"

using namespace qvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qvx::fuzz::TInput In(Data, Size);
  const uint32_t Low = static_cast<uint16_t>(In.Int16()), High = static_cast<uint16_t>(In.Int16());
  const int32_t Near = static_cast<int32_t>(Low | (High << 16));
  const size_t InA = In.Byte();
  std::vector<int64_t> A, B;
  std::string Rest = In.Rest();
  for (size_t I = 0; I < Rest.size() && A.size() + B.size() < 256;) {
    const size_t Length = 1 + static_cast<uint8_t>(Rest[I++]) % 8;
    uint64_t Value = 0;
    for (size_t K = 0; K < Length && I < Rest.size(); ++K, ++I)
      Value |= static_cast<uint64_t>(static_cast<uint8_t>(Rest[I])) << (8 * K);
    // A short value is sign-extended from its top byte.
    if (Length < 8 && (Value >> (8 * Length - 1)) != 0) Value |= ~uint64_t(0) << (8 * Length);
    (A.size() < InA ? A : B).push_back(static_cast<int64_t>(Value));
  }
  const std::vector<int64_t> Fast = QVXKTNearJoin(A, B, Near);
  qvx::fuzz::Require(Fast == QVXKTNearJoinReference(A, B, Near),
                     "QVXKTNearJoin differs from the reference for distance " + std::to_string(Near));
  std::vector<int64_t> Named = Fast;
  std::sort(Named.begin(), Named.end());
  Named.erase(std::unique(Named.begin(), Named.end()), Named.end());
  qvx::fuzz::Require(QVXKTNearSet(A, B, Near) == Named,
                     "QVXKTNearSet differs from the offsets of the pairs for distance " + std::to_string(Near));
  return 0;
}
