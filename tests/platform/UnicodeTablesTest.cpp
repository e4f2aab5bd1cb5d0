#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <qvx/platform/CaseFold.h>
#include <qvx/platform/Utf8.h>
#include <qvx/platform/WordChar.h>

namespace qvx {
namespace {

std::string Utf8Of(char32_t C) {
  std::string S;
  QVXKTAppendUtf8(S, C);
  return S;
}

// Every simple folding (statuses C and S) of the Unicode data the build
// took its tables from: the two sides fold alike, the target is its own
// folding, and each lists the other among its variants.
TEST(UnicodeTables, EveryCommonAndSimpleFoldingOfCaseFoldingTxt) {
  std::ifstream In(std::string(QVX_UNICODE_DATA) + "/CaseFolding.txt");
  ASSERT_TRUE(In) << "CaseFolding.txt of " << QVX_UNICODE_DATA;
  std::string Line;
  size_t Pairs = 0;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    std::stringstream Split(Line);
    std::string Code, Status, Mapping;
    std::getline(Split, Code, ';');
    std::getline(Split, Status, ';');
    std::getline(Split, Mapping, ';');
    if (Status != " C" && Status != " S") continue;
    const char32_t From = std::stoul(Code, nullptr, 16), To = std::stoul(Mapping, nullptr, 16);
    ASSERT_EQ(QVXKTFoldChar(From), To) << Line;
    ASSERT_EQ(QVXKTFoldChar(To), To) << Line;
    const auto V = QVXKTCaseVariants(From);
    ASSERT_TRUE(std::find(V.begin(), V.end(), To) != V.end()) << Line;
    ASSERT_EQ(V, QVXKTCaseVariants(To)) << Line;
    ASSERT_EQ(QVXKTFoldText(Utf8Of(From)), Utf8Of(To)) << Line;
    ++Pairs;
  }
  EXPECT_GT(Pairs, 1400u);
}

TEST(UnicodeTables, FoldingLeavesWhatHasNoOtherCase) {
  // Full and Turkic foldings are not simple ones: ß stays, İ stays.
  for (char32_t C : {U'ß', U'\u0130', U'1', U'€', U'中', char32_t(0x10FFFF), QVXKTInvalidByteCode(0xFF)})
    EXPECT_EQ(QVXKTFoldChar(C), C);
  EXPECT_EQ(QVXKTCaseVariants(U'k'), (std::vector<char32_t>{U'K', U'k', U'\u212A'}));
  EXPECT_EQ(QVXKTCaseVariants(U'ß'), (std::vector<char32_t>{U'ß', U'\u1E9E'}));
  EXPECT_EQ(QVXKTCaseVariants(U'1'), (std::vector<char32_t>{U'1'}));
  // Invalid bytes are kept in a folded text.
  EXPECT_EQ(QVXKTFoldText("\xC3\x84RGER \xFF \xD0\x9C\xD0\x98\xD0\xA0"), "\xC3\xA4rger \xFF \xD0\xBC\xD0\xB8\xD1\x80");
}

TEST(UnicodeTables, WordCharactersAreLettersMarksDigitsAndConnectors) {
  struct {
    char32_t Code;
    bool Word;
  } const Cases[] = {
      {U'a', true},      {U'Z', true},          {U'0', true},
      {U'_', true},      {U'é', true},          {U'Ж', true},
      {U'中', true},     {U'\u0301', true},     {U'٣', true},
      {U'\u203F', true}, {U' ', false},         {U'~', false},
      {U'-', false},     {U'\u201C', false},    {U'«', false},
      {U'»', false},     {U'\u2014', false},    {U'\u00A0', false},
      {U'€', false},     {0x7F, false},         {QVXKTInvalidByteCode(0xC3), false},
      {U'\uAC00', true}, {U'\U00020000', true}, {0x110000, false},
  };
  for (const auto& C : Cases) EXPECT_EQ(QVXKTIsWordChar(C.Code), C.Word) << std::hex << uint32_t(C.Code);
}

}  // namespace
}  // namespace qvx
