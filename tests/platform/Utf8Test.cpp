#include <gtest/gtest.h>

#include <string>

#include <qvx/platform/Utf8.h>

namespace qvx {
namespace {

TEST(Utf8, DecodesStrictlyAndGivesInvalidBytesAlone) {
  struct {
    std::string Bytes;
    char32_t Code;
    int Length;
    bool Valid;
  } const Cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xA4", U'ä', 2, true},
      {"\xE2\x80\x94", U'\u2014', 3, true},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"\xC0\xAF", QVXKTInvalidByteCode(0xC0), 1, false},          // overlong
      {"\xE0\x80\xAF", QVXKTInvalidByteCode(0xE0), 1, false},      // overlong
      {"\xED\xA0\x80", QVXKTInvalidByteCode(0xED), 1, false},      // a surrogate
      {"\xF4\x90\x80\x80", QVXKTInvalidByteCode(0xF4), 1, false},  // above U+10FFFF
      {"\x80", QVXKTInvalidByteCode(0x80), 1, false},              // a lone continuation
      {"\xC3", QVXKTInvalidByteCode(0xC3), 1, false},              // cut short
      {"\xE2\x80", QVXKTInvalidByteCode(0xE2), 1, false},
      {"\xC3(", QVXKTInvalidByteCode(0xC3), 1, false},
      {"\xFF", QVXKTInvalidByteCode(0xFF), 1, false},
  };
  for (const auto& C : Cases) {
    const TQVXKTUtf8Char D = QVXKTDecodeUtf8(C.Bytes, 0);
    EXPECT_EQ(D.Code, C.Code) << C.Bytes;
    EXPECT_EQ(D.Length, C.Length) << C.Bytes;
    EXPECT_EQ(D.Valid, C.Valid) << C.Bytes;
    // What decodes encodes back to the bytes it took.
    std::string Back;
    QVXKTAppendUtf8(Back, D.Code);
    EXPECT_EQ(Back, C.Bytes.substr(0, static_cast<size_t>(D.Length)));
  }
  std::string S;
  QVXKTAppendUtf8(S, 0xD800);
  QVXKTAppendUtf8(S, 0x110000);
  EXPECT_EQ(S, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, PrefixCountAndCharacterStart) {
  EXPECT_EQ(QVXKTValidUtf8Prefix("plain ascii text, longer than eight"), 35u);
  EXPECT_EQ(QVXKTValidUtf8Prefix("abcdefgh\xC3\xA4\xFFxyz"), 10u);
  EXPECT_TRUE(QVXKTIsValidUtf8(""));
  EXPECT_FALSE(QVXKTIsValidUtf8("abc\xE2\x80"));
  EXPECT_EQ(QVXKTUtf8CharCount("a\xC3\xA4\xFF\xE2\x80\x94"), 4u);
  const std::string T = "a\xE2\x80\x94\x80z";
  EXPECT_EQ(QVXKTUtf8CharStart(T, 0), 0u);
  EXPECT_EQ(QVXKTUtf8CharStart(T, 2), 1u);
  EXPECT_EQ(QVXKTUtf8CharStart(T, 3), 1u);
  EXPECT_EQ(QVXKTUtf8CharStart(T, 4), 4u);  // a stray continuation is its own
  EXPECT_EQ(QVXKTUtf8CharStart(T, 5), 5u);
}

}  // namespace
}  // namespace qvx
