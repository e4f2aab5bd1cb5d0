// Text encoded by the C library's iconv, as a file in another encoding
// would hold it: the fixtures of the decoding tests are made from UTF-8
// at test time rather than kept as opaque bytes.
#pragma once

#include <iconv.h>

#include <gtest/gtest.h>

#include <string>

namespace qvx::testing {

inline std::string Encoded(const std::string& Text, const char* Label) {
  iconv_t Cd = iconv_open(Label, "UTF-8");
  EXPECT_NE(Cd, reinterpret_cast<iconv_t>(-1)) << Label;
  if (Cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string Out(Text.size() * 4 + 16, '\0');
  char* In = const_cast<char*>(Text.data());
  size_t InLeft = Text.size();
  char* OutP = Out.data();
  size_t OutLeft = Out.size();
  EXPECT_NE(iconv(Cd, &In, &InLeft, &OutP, &OutLeft), static_cast<size_t>(-1)) << Label;
  iconv_close(Cd);
  Out.resize(Out.size() - OutLeft);
  return Out;
}

}  // namespace qvx::testing
