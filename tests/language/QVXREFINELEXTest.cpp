#include <qvx/language/QVXREFINELEX.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qvx;

namespace {

struct TToken {
  int32_t Code;
  std::string Text;  // yylval after the token, for words and phrases
  bool operator==(const TToken&) const = default;
};

std::ostream& operator<<(std::ostream& O, const TToken& T) { return O << T.Code << " '" << T.Text << "'"; }

// Scans Text as the compiler feeds it: followed by a line feed and two zero
// bytes. The end token is not listed.
std::vector<TToken> Scan(const std::string& Text, std::vector<std::string>* Messages = nullptr) {
  TYVCLStream Stream;
  Stream.InputStream().Write(Text.data(), static_cast<int64_t>(Text.size()));
  Stream.InputStream().Write("\n\0\0", 3);
  Stream.InputStream().SetPosition(0);
  TQVXREFINELEXLex Lex(&Stream);
  std::vector<TToken> Tokens;
  for (int32_t Guard = 0; Guard < 100000; ++Guard) {
    const int32_t Code = Lex.yylex();
    if (Code == 0) break;
    const bool HasText = Code == QVX_TOKEN_WORD || Code == QVX_TOKEN_PHRASE;
    Tokens.push_back({Code, HasText ? Lex.yylval.Text.Str() : (Code == QVX_TOKEN_ERROR ? Lex.ErrorText() : "")});
  }
  if (Messages != nullptr) {
    TStringList L;
    Stream.SaveToStrings(L);
    *Messages = L.ToVector();
  }
  return Tokens;
}

constexpr int32_t W = QVX_TOKEN_WORD, P = QVX_TOKEN_PHRASE;

}  // namespace

TEST(QVXREFINELEX, Tokens) {
  struct Case {
    std::string Input;
    std::vector<TToken> Tokens;
  } Cases[] = {
      {"and And AND", {{257, ""}, {257, ""}, {257, ""}}},
      {"or not near NeAr", {{258, ""}, {259, ""}, {260, ""}, {260, ""}}},
      {"ANDROID NO O NEARBY", {{W, "ANDROID"}, {W, "NO"}, {W, "O"}, {W, "NEARBY"}}},
      {"a*b? 3.14 * _x_", {{W, "a*b?"}, {W, "3.14"}, {W, "*"}, {W, "_x_"}}},
      {"\"white house\"", {{P, "white house"}}},
      {"''", {{P, ""}}},
      {"\"a\" OR \"b\"", {{P, "a"}, {258, ""}, {P, "b"}}},
      {"\"it's\" 'say \"hi\"'", {{P, "it's"}, {P, "say \"hi\""}}},
      {"\"AND\"", {{P, "AND"}}},
      {"\"two\nlines\"", {{P, "two\nlines"}}},
      {"\"abc", {{'"', ""}, {W, "abc"}}},  // unclosed: the quote alone
      {"'abc", {{'\'', ""}, {W, "abc"}}},
      {"e-mail", {{W, "e"}, {'-', ""}, {W, "mail"}}},
      {"(a|b)+c", {{'(', ""}, {W, "a"}, {'|', ""}, {W, "b"}, {')', ""}, {'+', ""}, {W, "c"}}},
      {"a,b!", {{W, "a"}, {',', ""}, {W, "b"}, {'!', ""}}},
      {"\x80 \xBF", {{0x80, ""}, {0xBF, ""}}},       // 128 to 191 stand alone
      {"ab\xC0\xE9\xFF", {{W, "ab\xC0\xE9\xFF"}}},  // 192 to 255 continue a word
      {std::string("\x01\x0B\x7F", 3), {{1, ""}, {11, ""}, {127, ""}}},
      {" \t\f\r\n \n", {}},
      {"", {}},
      {std::string("a\0b", 3), {{W, "a"}}},  // a zero byte ends the input
  };
  for (const Case& C : Cases) EXPECT_EQ(Scan(C.Input), C.Tokens) << C.Input;
}

TEST(QVXREFINELEX, KeywordsAndCharactersLeaveYYlvalAlone) {
  TYVCLStream Stream;
  Stream.InputStream().Write("foo AND (\n\0\0", 12);
  Stream.InputStream().SetPosition(0);
  TQVXREFINELEXLex Lex(&Stream);
  Lex.yylex();
  for (int32_t Expected : {257, int32_t{'('}}) {
    EXPECT_EQ(Lex.yylex(), Expected);
    EXPECT_EQ(Lex.yylval.Text.Str(), "foo");
  }
  EXPECT_EQ(Lex.yylex(), 0);
  EXPECT_EQ(Lex.yylex(), 0);  // the input is gone: end again
  EXPECT_EQ(Lex.GetYYlvalPonter(), &Lex.yylval);
}

TEST(QVXREFINELEX, TokensBeyond255CharactersAreRefused) {
  const std::string Word255(255, 'w'), Word256(256, 'w');
  const std::string Phrase253 = "\"" + std::string(253, 'p') + "\"";
  const std::string Phrase254 = "\"" + std::string(254, 'p') + "\"";
  const TToken TooLong{QVX_TOKEN_ERROR, "token too long"};
  struct Case {
    std::string Input;
    TToken First;
  } Cases[] = {
      {Word255 + " x", {W, Word255}},
      {Phrase253, {P, std::string(253, 'p')}},
      {Word256, TooLong},
      {std::string(100000, 'w'), TooLong},
      {Phrase254, TooLong},
      {"'" + std::string(300, 'p') + "'", TooLong},
      {"\"" + std::string(300, 'p'), TooLong},  // unclosed and long
  };
  for (const Case& C : Cases) {
    std::vector<std::string> Messages;
    const std::vector<TToken> T = Scan(C.Input, &Messages);
    ASSERT_FALSE(T.empty());
    EXPECT_EQ(T.front(), C.First) << C.Input.substr(0, 20);
    EXPECT_TRUE(Messages.empty()) << "the parser reports it, the scanner does not";
  }
}

TEST(QVXREFINELEX, KeywordLookup) {
  struct Case {
    const char* Word;
    int32_t Token;
  } Cases[] = {{"and", 257}, {"Or", 258}, {"NOT", 259}, {"nEaR", 260}, {"", 0},
               {"AN", 0},    {"ANDS", 0}, {"NEA", 0},   {"OR.", 0},    {"\xC1ND", 0}};
  for (const Case& C : Cases) EXPECT_EQ(TQVXREFINELEXLex::KeywordToken(C.Word), C.Token) << C.Word;
}

TEST(QVXREFINELEX, TablesHaveTwoIdenticalBeginStates) {
  const TYLexTables& T = TQVXREFINELEXLex::Tables();
  ASSERT_EQ(T.States.size(), 14u);
  EXPECT_TRUE(YYLexTablesValid(T, 2));
  const TYLexState &A = T.States[0], &B = T.States[1];
  EXPECT_EQ(std::vector<int32_t>({A.MarkFirst, A.MarkLast, A.MatchFirst, A.MatchLast, A.TransitionFirst, A.TransitionLast}),
            std::vector<int32_t>({B.MarkFirst, B.MarkLast, B.MatchFirst, B.MatchLast, B.TransitionFirst, B.TransitionLast}));
  // No transition takes the zero character: it ends every pattern.
  for (const TYLexTransition& Tr : T.Transitions) EXPECT_FALSE(Tr.Chars.Contains(0));
}
