// Compiled code as one line for the tests: values separated by one blank,
// integers in decimal, strings bare.
#pragma once

#include <string>

#include <qvx/runtime/Segment.h>

inline std::string CodeText(const qvx::TSegment& Code) {
  std::string R;
  for (int32_t I = 0; I < Code.Count(); ++I) {
    if (I > 0) R += ' ';
    const qvx::TCodeValue V = Code.GetCode(I);
    if (const auto* N = std::get_if<int32_t>(&V))
      R += std::to_string(*N);
    else if (const auto* S = std::get_if<std::string>(&V))
      R += *S;
    else
      R += "?";
  }
  return R;
}
