#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>
#include <qvx/runtime/Segment.h>

#include <gtest/gtest.h>

#include "support/ExpressionScanner.h"

#include <algorithm>
#include <random>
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
std::vector<TToken> Scan(const std::string& Text, std::vector<std::string>* Messages = nullptr,
                         TQVXKTTextKind Kind = TQVXKTTextKind::Utf8) {
  std::vector<TToken> Tokens;
  for (const qvx::testing::TScannedToken& T : qvx::testing::ScanTokens(Text, Messages, Kind)) {
    if (T.Code == 0) break;
    const bool HasText = T.Code == QVX_TOKEN_WORD || T.Code == QVX_TOKEN_PHRASE || T.Code == QVX_TOKEN_LITERAL;
    Tokens.push_back({T.Code, HasText ? T.Text : T.Error});
  }
  return Tokens;
}

std::vector<TToken> ScanSingleByte(const std::string& Text) { return Scan(Text, nullptr, TQVXKTTextKind::SingleByte); }

constexpr int32_t W = QVX_TOKEN_WORD, P = QVX_TOKEN_PHRASE, L = QVX_TOKEN_LITERAL;
constexpr TQVXKTTextKind Kinds[] = {TQVXKTTextKind::Utf8, TQVXKTTextKind::SingleByte};

}  // namespace

// Inside a phrase a backslash makes the next *, ?, quote mark or backslash
// itself; any other backslash is a backslash. Escaping a wildcard makes the
// phrase literal; escaping one and not another is refused.
TEST(QVXREFINELEX, PhraseEscapes) {
  const std::string Mixed = "a phrase cannot mix escaped and plain wildcards";
  struct Case {
    std::string Input;
    std::vector<TToken> Tokens;
  } Cases[] = {
      {R"("\*/")", {{L, "*/"}}},
      {R"("a\?b" '\*')", {{L, "a?b"}, {L, "*"}}},
      {R"("struct device \*dev")", {{L, "struct device *dev"}}},
      {R"("\*\?\"\'\\")", {{L, "*?\"'\\"}}},
      {R"("say \"hi\"")", {{P, "say \"hi\""}}},
      {R"('it\'s "so"')", {{P, "it's \"so\""}}},
      {R"("C:\dir\file")", {{P, "C:\\dir\\file"}}},  // \d and \f escape nothing
      {R"("a\\*")", {{P, "a\\*"}}},                  // an escaped backslash, then a wildcard
      {R"("a\\")", {{P, "a\\"}}},
      {R"("\"*")", {{P, "\"*"}}},  // a quote escaped, the wildcard kept
      {R"("\x\\")", {{P, "\\x\\"}}},
      {R"(x "\*" AND y)", {{W, "x"}, {L, "*"}, {QVX_TOKEN_AND, ""}, {W, "y"}}},
      {R"("a\*b*")", {{QVX_TOKEN_ERROR, Mixed}}},
      {R"("?\?")", {{QVX_TOKEN_ERROR, Mixed}}},
  };
  for (const Case& C : Cases) {
    for (const TQVXKTTextKind Kind : Kinds) {
      std::vector<TToken> Got = Scan(C.Input, nullptr, Kind);
      if (!Got.empty() && Got.back().Code == QVX_TOKEN_ERROR)
        Got.back().Text.resize(std::min(Got.back().Text.size(), Mixed.size()));
      EXPECT_EQ(Got, C.Tokens) << C.Input;
    }
  }
  // A phrase ending in a backslash before its mark runs on: the mark is
  // escaped, and the phrase is not closed.
  EXPECT_NE(Scan(R"("C:\")").front().Code, P);
}

// The single-byte table, byte for byte as it always was but for the hyphen
// inside a word (HyphensJoinLettersAndDigits).
TEST(QVXREFINELEX, SingleByteTokens) {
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
      {"e-mail", {{W, "e-mail"}}},
      {"(a|b)+c", {{'(', ""}, {W, "a"}, {'|', ""}, {W, "b"}, {')', ""}, {'+', ""}, {W, "c"}}},
      {"a,b!", {{W, "a"}, {',', ""}, {W, "b"}, {'!', ""}}},
      {"\x80 \xBF", {{0x80, ""}, {0xBF, ""}}},      // 128 to 191 stand alone
      {"ab\xC0\xE9\xFF", {{W, "ab\xC0\xE9\xFF"}}},  // 192 to 255 continue a word
      {std::string("\x01\x0B\x7F", 3), {{1, ""}, {11, ""}, {127, ""}}},
      {" \t\f\r\n \n", {}},
      {"", {}},
      {std::string("a\0b", 3), {{W, "a"}}},  // a zero byte ends the input
  };
  for (const Case& C : Cases) EXPECT_EQ(ScanSingleByte(C.Input), C.Tokens) << C.Input;
}

// Under UTF-8 every byte from 128 up is a word byte: words of any script
// are terms, keywords are ASCII only, and ASCII punctuation still splits.
TEST(QVXREFINELEX, Utf8Tokens) {
  struct Case {
    std::string Input;
    std::vector<TToken> Tokens;
  } Cases[] = {
      {"größe", {{W, "größe"}}},
      {"ФАЙЛ or файл", {{W, "ФАЙЛ"}, {258, ""}, {W, "файл"}}},
      {"RÉPERTOIRE AND écrire", {{W, "RÉPERTOIRE"}, {257, ""}, {W, "écrire"}}},
      {"日本語 NEAR 東京", {{W, "日本語"}, {260, ""}, {W, "東京"}}},
      {"ANDé éOR NOTÄ nEaRß", {{W, "ANDé"}, {W, "éOR"}, {W, "NOTÄ"}, {W, "nEaRß"}}},
      {"ＡＮＤ", {{W, "ＡＮＤ"}}},  // fullwidth letters are no keyword
      {"Stra\xC3\x9F*e ?öl", {{W, "Stra\xC3\x9F*e"}, {W, "?öl"}}},
      {"(größe|Größe)", {{'(', ""}, {W, "größe"}, {'|', ""}, {W, "Größe"}, {')', ""}}},
      {"\"grüne Wiese\" 'l’été'", {{P, "grüne Wiese"}, {P, "l’été"}}},
      {"«a»—b", {{W, "«a»—b"}}},  // non-ASCII punctuation is bytes of the word
      {"\x80 \xBF a\xFF\xC0"
       "b",
       {{W, "\x80"},
        {W, "\xBF"},
        {W,
         "a\xFF\xC0"
         "b"}}},  // invalid bytes too
      {"e-mail", {{W, "e-mail"}}},
      {std::string("\x01\x7F", 2), {{1, ""}, {127, ""}}},
  };
  for (const Case& C : Cases) EXPECT_EQ(Scan(C.Input), C.Tokens) << C.Input;
}

// A hyphen with a letter or digit on both sides is part of the word; any
// other hyphen is the operator, and what follows it is scanned afresh.
TEST(QVXREFINELEX, HyphensJoinLettersAndDigits) {
  constexpr int32_t Minus = '-';
  struct Case {
    std::string Input;
    std::vector<TToken> Tokens;
  } Cases[] = {
      {"read-only x86-64 well-known", {{W, "read-only"}, {W, "x86-64"}, {W, "well-known"}}},
      {"a-b-c_d-9", {{W, "a-b-c_d-9"}}},
      {"cat -dog", {{W, "cat"}, {Minus, ""}, {W, "dog"}}},
      {"cat - dog", {{W, "cat"}, {Minus, ""}, {W, "dog"}}},
      {"cat- dog", {{W, "cat"}, {Minus, ""}, {W, "dog"}}},
      {"-x", {{Minus, ""}, {W, "x"}}},
      {"a--b", {{W, "a"}, {Minus, ""}, {Minus, ""}, {W, "b"}}},
      // The wildcards and the dot are word characters but no letters.
      {"a*-b", {{W, "a*"}, {Minus, ""}, {W, "b"}}},
      {"a-*b", {{W, "a"}, {Minus, ""}, {W, "*b"}}},
      {"v1.-2", {{W, "v1."}, {Minus, ""}, {W, "2"}}},
      // Cut at the first hyphen that joins no letters, then read on.
      {"e-mail-*x-y", {{W, "e-mail"}, {Minus, ""}, {W, "*x-y"}}},
      // A keyword joined to a word is a word; alone it is still the keyword.
      {"NOT-x AND -y", {{W, "NOT-x"}, {QVX_TOKEN_AND, ""}, {Minus, ""}, {W, "y"}}},
      {"(a-b)", {{'(', ""}, {W, "a-b"}, {')', ""}}},
      {"\"a - b\"", {{P, "a - b"}}},
  };
  for (const Case& C : Cases)
    for (const TQVXKTTextKind Kind : Kinds) EXPECT_EQ(Scan(C.Input, nullptr, Kind), C.Tokens) << C.Input;

  // Under UTF-8 the characters beside the hyphen are read whole: letters of
  // any script join, punctuation written in several bytes does not, nor does
  // an invalid byte.
  const Case Utf8Cases[] = {
      {"größe-ФАЙЛ 日本-語", {{W, "größe-ФАЙЛ"}, {W, "日本-語"}}},
      {"x—-y", {{W, "x—"}, {Minus, ""}, {W, "y"}}},
      {"«-a", {{W, "«"}, {Minus, ""}, {W, "a"}}},
      {"a-\xFF", {{W, "a"}, {Minus, ""}, {W, "\xFF"}}},
  };
  for (const Case& C : Utf8Cases) EXPECT_EQ(Scan(C.Input), C.Tokens) << C.Input;
  // Under single-byte text the codes 192 to 255 are the letters.
  EXPECT_EQ(ScanSingleByte("\xE9t\xE9-x \xB0-x"),
            (std::vector<TToken>{{W, "\xE9t\xE9-x"}, {0xB0, ""}, {Minus, ""}, {W, "x"}}));
}

TEST(QVXREFINELEX, TheCompilerReadsWordsByKind) {
  TSegment Code;
  EXPECT_TRUE(CompileSearchExpression("größe AND \xC2\xB5m", Code, nullptr));
  EXPECT_FALSE(CompileSearchExpression("größe AND \xC2\xB5m", Code, nullptr, TQVXKTTextKind::SingleByte));
  EXPECT_TRUE(
      CompileSearchExpression("gr\xF6\xDF"
                              "e AND caf\xE9",
                              Code, nullptr, TQVXKTTextKind::SingleByte));
}

TEST(QVXREFINELEX, KeywordsAndCharactersLeaveYYlvalAlone) {
  TYVCLStream Stream;
  qvx::testing::LoadScannerInput(Stream, "foo AND (");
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

TEST(QVXREFINELEX, TokensBeyond255BytesAreRefused) {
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
      // The limit is bytes: 127 two-byte letters fit, a 128th does not, and
      // a letter that would cross the limit refuses the word rather than
      // being cut.
      {[] {
         std::string S;
         for (int I = 0; I < 127; ++I) S += "é";
         return S + "x y";
       }(),
       {W,
        [] {
          std::string S;
          for (int I = 0; I < 127; ++I) S += "é";
          return S + "x";
        }()}},
      {[] {
         std::string S;
         for (int I = 0; I < 128; ++I) S += "é";
         return S;
       }(),
       TooLong},
      {std::string(254, 'w') + "é", TooLong},
      {std::string(253, 'w') + "日", TooLong},
      {"\"" + std::string(251, 'p') + "é\"", {P, std::string(251, 'p') + "é"}},
      {"\"" + std::string(252, 'p') + "é\"", TooLong},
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
  } Cases[] = {{"and", 257}, {"Or", 258}, {"NOT", 259},  {"nEaR", 260}, {"", 0},   {"AN", 0},  {"ANDS", 0},
               {"NEA", 0},   {"OR.", 0},  {"\xC1ND", 0}, {"ANDé", 0},   {"ÖR", 0}, {"NOTı", 0}};
  for (const Case& C : Cases) {
    EXPECT_EQ(TQVXREFINELEXLex::KeywordToken(C.Word), C.Token) << C.Word;
    EXPECT_EQ(QVXKTIsKeyword(C.Word), C.Token != 0) << C.Word;
  }
}

TEST(QVXREFINELEX, WordCharsAndQuoteMarksAreWhatItReads) {
  for (const TQVXKTTextKind Kind : Kinds) {
    const bool Utf8 = Kind == TQVXKTTextKind::Utf8;
    std::string WordChars = "*.0123456789?ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz", Words, Marks;
    for (int C = Utf8 ? 128 : 192; C < 256; ++C) WordChars += static_cast<char>(C);
    auto Read = [Kind](const std::string& Text) { return Scan(Text, nullptr, Kind); };
    for (int Code = 1; Code < 256; ++Code) {
      const unsigned char U = static_cast<unsigned char>(Code);
      const std::string C(1, static_cast<char>(Code));
      // The kind-free answer is the one both kinds agree on.
      EXPECT_EQ(QVXKTIsWordChar(U),
                QVXKTIsWordChar(U, TQVXKTTextKind::Utf8) && QVXKTIsWordChar(U, TQVXKTTextKind::SingleByte))
          << Code;
      if (QVXKTIsWordChar(U, Kind)) {
        Words += C;
        // A word character begins a word and continues one.
        EXPECT_EQ(Read(C), (std::vector<TToken>{{W, C}})) << Code;
        EXPECT_EQ(Read("a" + C + "b"), (std::vector<TToken>{{W, "a" + C + "b"}})) << Code;
      } else if (C == "-") {
        // A hyphen joins letters, and only between them.
        EXPECT_EQ(Read("a-b"), (std::vector<TToken>{{W, "a-b"}}));
        EXPECT_EQ(Read("a-").front(), (TToken{W, "a"}));
      } else {
        // Any other ends a word.
        EXPECT_EQ(Read("a" + C + "b").front(), (TToken{W, "a"})) << Code;
      }
      if (QVXKTIsQuoteMark(U)) {
        Marks += C;
        // A mark opens a phrase that holds every other byte and that it alone
        // closes; a backslash is the escapes' (QVXREFINELEXTest's phrase cases).
        for (int Inner = 1; Inner < 256; ++Inner) {
          if (Inner == Code || Inner == '\\') continue;
          const std::string Text(2, static_cast<char>(Inner));
          ASSERT_EQ(Read(C + Text + C), (std::vector<TToken>{{P, Text}})) << Code << " " << Inner;
        }
      } else {
        EXPECT_NE(Read(C + "x" + C).front().Code, P) << Code;
      }
    }
    EXPECT_EQ(Words, WordChars) << Utf8;
    EXPECT_EQ(Marks, "\"'");
    EXPECT_FALSE(QVXKTIsWordChar(0, Kind));
  }
  EXPECT_FALSE(QVXKTIsWordChar(0));
  EXPECT_FALSE(QVXKTIsQuoteMark(0));
}

TEST(QVXREFINELEX, TablesHaveTwoIdenticalBeginStates) {
  for (const TQVXKTTextKind Kind : Kinds) {
    const TYLexTables& T = TQVXREFINELEXLex::Tables(Kind);
    ASSERT_EQ(T.States.size(), 17u);
    EXPECT_TRUE(YYLexTablesValid(T, 2));
    const TYLexState &A = T.States[0], &B = T.States[1];
    EXPECT_EQ(
        std::vector<int32_t>({A.MarkFirst, A.MarkLast, A.MatchFirst, A.MatchLast, A.TransitionFirst, A.TransitionLast}),
        std::vector<int32_t>(
            {B.MarkFirst, B.MarkLast, B.MatchFirst, B.MatchLast, B.TransitionFirst, B.TransitionLast}));
    // No transition takes the zero character: it ends every pattern.
    for (const TYLexTransition& Tr : T.Transitions) EXPECT_FALSE(Tr.Chars.Contains(0));
  }
  // The kinds share one DFA and differ in their transitions only.
  EXPECT_EQ(TQVXREFINELEXLex::Tables(TQVXKTTextKind::Utf8).States.data(),
            TQVXREFINELEXLex::Tables(TQVXKTTextKind::SingleByte).States.data());
}

namespace {

// Compiled code as one entry per value: "#n" for an integer, a string as it
// is, so that term texts holding blanks stay apart.
std::vector<std::string> CodeValues(const TSegment& Code) {
  std::vector<std::string> Values;
  for (int32_t I = 0; I < Code.Count(); ++I) {
    const TCodeValue V = Code.GetCode(I);
    if (const auto* N = std::get_if<int32_t>(&V))
      Values.push_back("#" + std::to_string(*N));
    else if (const auto* S = std::get_if<std::string>(&V))
      Values.push_back(*S);
    else
      Values.push_back("?");
  }
  return Values;
}

std::vector<std::string> Compiled(const std::string& Text, TQVXKTTextKind Kind) {
  TSegment Code;
  if (!CompileSearchExpression(Text, Code, nullptr, Kind)) return {"failed"};
  return CodeValues(Code);
}

// The text QVXKTQuoteTerm gives for Term reads back as Term wherever an
// expression can hold a term: alone, after NOT, in parentheses, beside
// NEAR and the operator characters; under the kinds given.
void ExpectReadsBack(const std::string& Term, const std::string& Text,
                     std::initializer_list<TQVXKTTextKind> ReadBy = {TQVXKTTextKind::Utf8, TQVXKTTextKind::SingleByte},
                     const std::string& T = "#0") {
  const std::string Shown = ::testing::PrintToString(Term.substr(0, 40)) + " as " + ::testing::PrintToString(Text);
  for (const TQVXKTTextKind Kind : ReadBy) {
    EXPECT_EQ(Compiled(Text, Kind), (std::vector<std::string>{T, Term})) << Shown;
    EXPECT_EQ(Compiled("NOT " + Text + " AND (" + Text + ")", Kind),
              (std::vector<std::string>{T, Term, "#4", T, Term, "#1"}))
        << Shown;
    EXPECT_EQ(Compiled(Text + " NEAR " + Text + "|(" + Text + ")", Kind),
              (std::vector<std::string>{T, Term, T, Term, "#3", T, Term, "#2"}))
        << Shown;
  }
}

}  // namespace

TEST(QVXKTQuoteTerm, WordsStayPhrasesTakeTheFreeMarkAndTheRestIsRefused) {
  const std::string Word255(255, 'w'), Blanks253(253, ' ');
  struct Case {
    std::string Term;
    std::string Text;   // what it is written as, when it can be
    std::string Error;  // else a part of the reason
  } Cases[] = {
      {"cat", "cat", ""},
      {"a*b?", "a*b?", ""},  // wildcards stand in a word
      {"*", "*", ""},
      {"3.14_\xC0\xFF", "3.14_\xC0\xFF", ""},
      {"\xC1ND", "\xC1ND", ""},  // no keyword: only a..z fold
      {"ANDROID", "ANDROID", ""},
      {"AND", "\"AND\"", ""},
      {"nEaR", "\"nEaR\"", ""},
      {"or", "\"or\"", ""},
      {"Not", "\"Not\"", ""},
      {"white house", "\"white house\"", ""},
      {"big ca?", "\"big ca?\"", ""},  // the phrase keeps its wildcard
      {"e-mail", "\"e-mail\"", ""},
      {"(x)|y+z", "\"(x)|y+z\"", ""},
      {"\x80\xBF", "\"\x80\xBF\"", ""},  // 128 to 191 are no word characters
      {"two\nlines\t", "\"two\nlines\t\"", ""},
      {"it's", "\"it's\"", ""},
      {"say \"hi\"", "'say \"hi\"'", ""},
      {"\"", "'\"'", ""},
      {"", "\"\"", ""},
      {Word255, Word255, ""},
      {"\"" + Word255.substr(0, 252), "'\"" + Word255.substr(0, 252) + "'", ""},
      {Blanks253, "\"" + Blanks253 + "\"", ""},
      {Word255 + "w", "", "256 bytes, and a word holds at most 255"},
      {Blanks253 + " ", "", "254 bytes, and a phrase holds at most 253"},
      {"AND" + Blanks253, "", "a phrase holds at most 253"},
      {"a\"b'c", "\"a\\\"b'c\"", ""},  // both marks: the double one escaped
      {"'\"", "\"'\\\"\"", ""},
      {"C:\\dir", "\"C:\\dir\"", ""},  // a backslash escaping nothing stays single
      {"a\\", "\"a\\\\\"", ""},        // but not before the closing mark
      {"a\\*", "\"a\\\\*\"", ""},      // nor before a wildcard, which stays one
      {"\\'\"", "\"\\\\'\\\"\"", ""},
      {"\"'" + Blanks253.substr(0, 251), "", "254 bytes with its escapes"},
      {std::string("a\0b", 3), "", "zero byte"},
  };
  for (const Case& C : Cases) {
    const std::string Shown = ::testing::PrintToString(C.Term.substr(0, 40));
    const TQVXKTQuotedTerm Q = QVXKTQuoteTerm(C.Term);
    if (C.Error.empty()) {
      EXPECT_FALSE(Q.Failed()) << Shown << " " << Q.Error;
      EXPECT_EQ(Q.Text, C.Text) << Shown;
      ExpectReadsBack(C.Term, Q.Text);
    } else {
      EXPECT_TRUE(Q.Failed()) << Shown;
      EXPECT_EQ(Q.Text, "") << Shown;
      EXPECT_NE(Q.Error.find(C.Error), std::string::npos) << Shown << " " << Q.Error;
    }
  }
}

// A term's form for one kind: UTF-8 leaves any word of bytes from 128 up
// bare, single-byte text quotes what holds 128 to 191; keywords, blanks and
// punctuation are quoted under both, and the limits are bytes.
TEST(QVXKTQuoteTerm, EachKindWritesItsOwnWords) {
  std::string Letters127;
  for (int I = 0; I < 127; ++I) Letters127 += "é";
  struct Case {
    std::string Term;
    std::string Utf8;        // the UTF-8 form ("" refused)
    std::string SingleByte;  // the single-byte form
  } Cases[] = {
      {"größe", "größe", "\"größe\""},
      {"ФАЙЛ", "ФАЙЛ", "\"ФАЙЛ\""},
      {"日本語", "日本語", "\"日本語\""},
      {"caf\xE9", "caf\xE9", "caf\xE9"},
      {"ANDé", "ANDé", "\"ANDé\""},
      {"AND", "\"AND\"", "\"AND\""},
      {"grüne Wiese", "\"grüne Wiese\"", "\"grüne Wiese\""},
      {"l’été", "l’été", "\"l’été\""},
      {Letters127 + "x", Letters127 + "x", ""},  // 255 bytes: a word, but too long for a phrase
      {Letters127 + "é", "", ""},
  };
  for (const Case& C : Cases) {
    const TQVXKTQuotedTerm U = QVXKTQuoteTerm(C.Term, TQVXKTTextKind::Utf8);
    const TQVXKTQuotedTerm S = QVXKTQuoteTerm(C.Term, TQVXKTTextKind::SingleByte);
    EXPECT_EQ(U.Text, C.Utf8) << C.Term;
    EXPECT_EQ(S.Text, C.SingleByte) << C.Term;
    EXPECT_EQ(U.Failed(), C.Utf8.empty()) << C.Term;
    // The kind-free form is the single-byte one, which both kinds read back.
    EXPECT_EQ(QVXKTQuoteTerm(C.Term).Text, S.Text) << C.Term;
    if (!U.Failed()) ExpectReadsBack(C.Term, U.Text, {TQVXKTTextKind::Utf8});
    if (!S.Failed()) ExpectReadsBack(C.Term, S.Text);
  }
  EXPECT_NE(QVXKTQuoteTerm(Letters127 + "é", TQVXKTTextKind::Utf8).Error.find("256 bytes"), std::string::npos);
}

TEST(QVXKTQuoteTerm, RandomTermsReadBackAsThemselves) {
  // Pieces that meet every way of writing a term: keywords in every case,
  // both marks, wildcards, blanks and line ends, operator characters, bytes
  // 128 to 255, ordinary words.
  const std::vector<std::string> Pieces = {"AND", "and", "Or", "nOT",  "NEAR", "near", "\"", "'", "*", "?",
                                           " ",   "\t",  "\n", "(",    ")",    "+",    "-",  "|", "a", "fox",
                                           "x1",  ".",   "_",  "\xC0", "\xE9", ",",    "#",  "\\"};
  std::mt19937 Random(1357);
  int Refused = 0, Written = 0;
  for (int Round = 0; Round < 20000; ++Round) {
    std::string Term;
    const int Count = static_cast<int>(Random() % 6);
    for (int I = 0; I < Count; ++I) {
      if (Random() % 5 == 0)
        Term += static_cast<char>(128 + Random() % 128);
      else
        Term += Pieces[Random() % Pieces.size()];
    }
    // Now and then a long one, about the limits.
    if (Random() % 50 == 0) Term += std::string(248 + Random() % 10, Random() % 2 ? 'w' : ' ');
    const TQVXKTQuotedTerm Q = QVXKTQuoteTerm(Term);
    const bool Word = !Term.empty() && std::all_of(Term.begin(), Term.end(), [](char C) {
      return QVXKTIsWordChar(static_cast<unsigned char>(C));
    });
    // A phrase is at most 253 bytes with its escapes, each a backslash
    // before a mark or a backslash: no more of them than those bytes.
    const size_t Escapable = static_cast<size_t>(
        std::count_if(Term.begin(), Term.end(), [](char C) { return C == '"' || C == '\'' || C == '\\'; }));
    if (Word && !QVXKTIsKeyword(Term))
      ASSERT_EQ(Q.Failed(), Term.size() > 255u) << ::testing::PrintToString(Term);
    else if (Term.size() > 253u)
      ASSERT_TRUE(Q.Failed()) << ::testing::PrintToString(Term);
    else if (Term.size() + Escapable <= 253u)
      ASSERT_FALSE(Q.Failed()) << ::testing::PrintToString(Term) << " " << Q.Error;
    // Written as a literal, the same term reads back as one, unless it
    // holds no wildcard and is the plain term.
    const TQVXKTQuotedTerm L = QVXKTQuoteTerm(Term, true);
    if (!L.Failed())
      ExpectReadsBack(Term, L.Text, {TQVXKTTextKind::Utf8, TQVXKTTextKind::SingleByte},
                      QVXKTIsWildcardTerm(Term) ? "#5" : "#0");
    else
      ASSERT_NE(L.Error.find("too long"), std::string::npos) << L.Error;
    if (Q.Failed()) {
      ++Refused;
      continue;
    }
    ++Written;
    ExpectReadsBack(Term, Q.Text);
    // The form for one kind reads back under that kind.
    for (const TQVXKTTextKind Kind : Kinds) {
      const TQVXKTQuotedTerm K = QVXKTQuoteTerm(Term, Kind);
      if (!K.Failed()) ExpectReadsBack(Term, K.Text, {Kind});
    }
    if (HasFailure()) return;
  }
  // The mix reaches both outcomes.
  EXPECT_GT(Refused, 100);
  EXPECT_GT(Written, 10000);
}
