/*
 * Folds case and tests word membership by code point, using generated tables rather than the
 * locale. Both lookups have two stages: the code's high bits pick a block of 256 codes, its low
 * eight bits the entry within. Text folding decodes, folds and re-encodes character by character.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include <qvx/platform/CaseFold.h>
#include <qvx/platform/Utf8.h>
#include <qvx/platform/WordChar.h>

namespace qvx {

namespace {
#include "UnicodeTables.inc"
}  // namespace

char32_t QVXKTFoldChar(char32_t Code) {
  if (Code >= 0x110000) return Code;
  if (Code < 0x80) return Code >= 'A' && Code <= 'Z' ? Code + 32 : Code;
  const int32_t Delta = kFoldStage2[size_t(kFoldStage1[Code >> 8]) * 256 + (Code & 0xFF)];
  return static_cast<char32_t>(static_cast<int32_t>(Code) + Delta);
}

bool QVXKTIsWordChar(char32_t Code) {
  if (Code >= 0x110000) return false;
  // A block is 32 bytes, one bit a code: U+005F is bit 7 of byte 11.
  const uint8_t Bits = kWordStage2[size_t(kWordStage1[Code >> 8]) * 32 + ((Code & 0xFF) >> 3)];
  return (Bits >> (Code & 7)) & 1;
}

std::string QVXKTFoldText(std::string_view S) {
  std::string Out;
  Out.reserve(S.size());
  const auto* P = reinterpret_cast<const uint8_t*>(S.data());
  for (size_t At = 0; At < S.size();) {
    if (P[At] < 0x80) {
      Out += static_cast<char>(P[At] >= 'A' && P[At] <= 'Z' ? P[At] + 32 : P[At]);
      ++At;
      continue;
    }
    const TQVXKTUtf8Char C = QVXKTDecodeUtf8(P + At, S.size() - At);
    if (!C.Valid) {
      // An invalid byte is copied as it stands, so folding keeps it distinct.
      Out += static_cast<char>(P[At]);
    } else {
      QVXKTAppendUtf8(Out, QVXKTFoldChar(C.Code));
    }
    At += static_cast<size_t>(C.Length);
  }
  return Out;
}

std::vector<char32_t> QVXKTCaseVariants(char32_t Code) {
  const auto* End = kOrbitMembers + std::size(kOrbitMembers);
  // The search needs kOrbitMembers ascending by code; the second column is where a zero-terminated
  // list starts in kOrbitCodes.
  const auto* It =
      std::lower_bound(kOrbitMembers, End, Code, [](const uint32_t(&M)[2], char32_t C) { return M[0] < C; });
  if (It == End || (*It)[0] != Code) return {Code};
  std::vector<char32_t> Out;
  for (size_t K = (*It)[1]; kOrbitCodes[K] != 0; ++K) Out.push_back(kOrbitCodes[K]);
  return Out;
}

}  // namespace qvx
