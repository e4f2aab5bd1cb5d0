#include <qvx/language/ExpressionTokens.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/language/QVXREFINETokens.h>

namespace qvx {
namespace {

// Each token's place is the bytes it was read from, so that slicing the
// text gives back what was typed, quotes and letter case included.
TEST(ExpressionTokensTest, PlacesSliceTheTextAsTyped) {
  const std::string Text = "(read-only Or\n'x y') -größe";
  const std::vector<TQVXKTExpressionToken> Tokens = QVXKTExpressionTokens(Text);
  std::vector<std::string> Slices, Texts;
  std::vector<int32_t> Codes;
  for (const TQVXKTExpressionToken& T : Tokens) {
    Slices.push_back(Text.substr(T.Offset, T.Length));
    Texts.push_back(T.Text);
    Codes.push_back(T.Code);
  }
  EXPECT_EQ(Slices, (std::vector<std::string>{"(", "read-only", "Or", "'x y'", ")", "-", "größe", ""}));
  EXPECT_EQ(Texts, (std::vector<std::string>{"", "read-only", "", "x y", "", "", "größe", ""}));
  EXPECT_EQ(Codes, (std::vector<int32_t>{'(', QVX_TOKEN_WORD, QVX_TOKEN_OR, QVX_TOKEN_PHRASE, ')', '-', QVX_TOKEN_WORD,
                                         QVX_TOKEN_END}));
  EXPECT_EQ(Tokens.back().Offset, Text.size());

  // A refused token ends the list; a zero byte ends the text.
  const std::vector<TQVXKTExpressionToken> Long = QVXKTExpressionTokens("a " + std::string(300, 'b') + " c");
  ASSERT_EQ(Long.size(), 2u);
  EXPECT_EQ(Long.back().Code, QVX_TOKEN_ERROR);
  EXPECT_EQ(Long.back().Offset, 2u);
  const std::vector<TQVXKTExpressionToken> Cut = QVXKTExpressionTokens(std::string("a\0b", 3));
  ASSERT_EQ(Cut.size(), 2u);
  EXPECT_EQ(Cut.back().Offset, 1u);
}

// The words whose meaning a saved expression may have changed: those read
// as one term across a hyphen, never a phrase, nor a hyphen the operator.
TEST(ExpressionTokensTest, HyphenatedWordsAreTheJoinedOnes) {
  const struct {
    const char* Text;
    std::vector<std::string> Words;
    TQVXKTTextKind Kind = TQVXKTTextKind::Utf8;
  } Cases[] = {
      {"read-only OR e-mail", {"read-only", "e-mail"}},
      {"cat -dog - mouse", {}},
      {"\"read-only\" 'x-y'", {}},
      {"a*-b x—-y", {}},
      {"NOT x86-64-v2", {"x86-64-v2"}},
      {"\xE9t\xE9-x", {"\xE9t\xE9-x"}, TQVXKTTextKind::SingleByte},
  };
  for (const auto& C : Cases) EXPECT_EQ(QVXKTHyphenatedWords(C.Text, C.Kind), C.Words) << C.Text;
}

// Written as phrases, the words read as the same terms, and no longer as
// words with a hyphen.
TEST(ExpressionTokensTest, HyphenatedWordsQuotedReadAlike) {
  const struct {
    const char* Text;
    const char* Quoted;
  } Cases[] = {
      {"read-only OR (e-mail -spam)", "\"read-only\" OR (\"e-mail\" -spam)"},
      {"cat - dog \"x-y\"", "cat - dog \"x-y\""},
      {"on-line*", "\"on-line*\""},
      {"", ""},
  };
  for (const auto& C : Cases) {
    const std::string Quoted = QVXKTQuoteHyphenatedWords(C.Text);
    EXPECT_EQ(Quoted, C.Quoted);
    EXPECT_TRUE(QVXKTHyphenatedWords(Quoted).empty()) << Quoted;
  }
  const std::string Long = std::string(127, 'a') + "-" + std::string(127, 'b');
  EXPECT_EQ(QVXKTQuoteHyphenatedWords(Long), Long);
}

// The phrases a backslash escapes something in, as written, with what
// each meant when every backslash was itself, written as it must be now.
TEST(ExpressionTokensTest, EscapingPhrasesAndWhatTheyMeantBefore) {
  const struct {
    const char* Text;
    std::vector<std::pair<std::string, std::string>> Phrases;
  } Cases[] = {
      {R"("\*/" OR x)", {{R"("\*/")", R"("\\*/")"}}},
      {R"("a\\b" 'it\'s' "C:\dir")", {{R"("a\\b")", R"("a\\\b")"}, {R"('it\'s')", ""}}},
      {R"("C:\dir" plain "a?b")", {}},  // no escape: read as always
      {R"(a\*b)", {}},                  // no phrase
  };
  for (const auto& C : Cases) {
    std::vector<std::pair<std::string, std::string>> Got;
    for (const TQVXKTEscapingPhrase& P : QVXKTEscapingPhrases(C.Text)) Got.emplace_back(P.Written, P.Before);
    EXPECT_EQ(Got, C.Phrases) << C.Text;
    // What it meant before reads now as that text, backslashes and all.
    for (const auto& [Written, Before] : Got) {
      if (Before.empty()) continue;
      const std::vector<TQVXKTExpressionToken> Tokens = QVXKTExpressionTokens(Before);
      ASSERT_EQ(Tokens.size(), 2u) << Before;
      EXPECT_EQ(Tokens[0].Text, Written.substr(1, Written.size() - 2)) << Before;
      EXPECT_EQ(Tokens[0].Code, QVX_TOKEN_PHRASE) << Before;
    }
  }
}

}  // namespace
}  // namespace qvx
