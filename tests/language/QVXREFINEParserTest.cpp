#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/QVXREFINEParser.h>
#include <qvx/language/SyntaxErrorPlace.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CodeText.h"
#include "support/ExpressionScanner.h"

using namespace qvx;

namespace {

// What one compile gave, copied out of the segment and the message list so that cases can be
// compared by value.
struct TResult {
  bool Ok;
  std::string Code;
  std::vector<std::string> Messages;
};

// Starts from an empty segment and message list each time, so code or messages found afterwards
// come from this compile alone.
TResult Compile(const std::string& Text) {
  TSegment Code;
  TStringList Messages;
  const bool Ok = CompileSearchExpression(Text, Code, &Messages);
  return {Ok, CodeText(Code), Messages.ToVector()};
}

std::string Repeat(const std::string& S, int N) {
  std::string R;
  for (int I = 0; I < N; ++I) R += S;
  return R;
}

}  // namespace

TEST(QVXREFINEParser, CompilesToPostfixCode) {
  struct Case {
    const char* Expression;
    // Null marks an expression that must be refused.
    const char* Code;
  } Cases[] = {
      // The documented examples.
      {"a AND NOT b", "0 a 0 b 4 1"},
      {"a - b", "0 a 0 b 4 1"},
      {"a NEAR b", "0 a 0 b 3"},
      {"a AND b OR c", "0 a 0 b 1 0 c 2"},
      {"a OR b AND c", "0 a 0 b 0 c 1 2"},
      {"a AND b + c", "0 a 0 b 0 c 1 1"},
      {"a + b OR c", "0 a 0 b 0 c 2 1"},
      {"a - b - c", "0 a 0 b 0 c 4 1 4 1"},
      {"NOT a | b", "0 a 0 b 2 4"},
      {"NOT a NEAR b", "0 a 0 b 3 4"},
      {"(a OR b) AND c", "0 a 0 b 2 0 c 1"},
      // Further groupings.
      {"a", "0 a"},
      {"(a)", "0 a"},
      {"NOT NOT a", "0 a 4 4"},
      {"a AND b AND c", "0 a 0 b 1 0 c 1"},
      {"a OR b OR c", "0 a 0 b 2 0 c 2"},
      {"NOT a AND b", "0 a 4 0 b 1"},
      {"NOT a OR b", "0 a 4 0 b 2"},
      {"a OR NOT b AND c", "0 a 0 b 4 0 c 1 2"},
      {"a | b AND c", "0 a 0 b 0 c 1 2"},
      {"a OR b | c AND d", "0 a 0 b 0 c 0 d 1 2 2"},
      {"(a + b) OR c", "0 a 0 b 1 0 c 2"},
      {"a NEAR b AND c NEAR d", "0 a 0 b 3 0 c 0 d 3 1"},
      {"and or not near", nullptr},  // keywords in any case are operators, never terms
      {"a and not b", "0 a 0 b 4 1"},
  };
  for (const Case& C : Cases) {
    const TResult R = Compile(C.Expression);
    // Has to come before the comparison of R.Code, since a std::string must not be compared with a
    // null pointer.
    if (C.Code == nullptr) {
      EXPECT_FALSE(R.Ok) << C.Expression;
      continue;
    }
    EXPECT_TRUE(R.Ok) << C.Expression;
    EXPECT_EQ(R.Code, C.Code) << C.Expression;
    EXPECT_TRUE(R.Messages.empty()) << C.Expression;
  }
}

// Compares the stored values one by one rather than through CodeText, whose separating blanks
// would hide where a term such as "a AND b" begins and ends.
TEST(QVXREFINEParser, TermsKeepTheirTextWhole) {
  TSegment Code;
  ASSERT_TRUE(CompileSearchExpression("\"a AND b\" NEAR 'x y' OR Hello*", Code, nullptr));
  const std::vector<TCodeValue> Expected = {
      QVX_OP_TERM, std::string("a AND b"), QVX_OP_TERM, std::string("x y"), QVX_OP_NEAR,
      QVX_OP_TERM, std::string("Hello*"),  QVX_OP_OR};
  // Stops the test on a wrong count, so the loop below never reads past the end of Expected.
  ASSERT_EQ(Code.Count(), static_cast<int32_t>(Expected.size()));
  for (int32_t I = 0; I < Code.Count(); ++I) EXPECT_EQ(Code.GetCode(I), Expected[static_cast<size_t>(I)]) << I;
}

// Blank input is a success with no code, not a syntax error.
TEST(QVXREFINEParser, EmptyExpressionsGiveNoCode) {
  for (const char* Text : {"", " ", " \t\r\n\f "}) {
    const TResult R = Compile(Text);
    EXPECT_TRUE(R.Ok);
    EXPECT_EQ(R.Code, "");
    EXPECT_TRUE(R.Messages.empty());
  }
}

TEST(QVXREFINEParser, MalformedExpressionsFailWithOneMessage) {
  struct Case {
    std::string Expression;
    const char* Message;
  } Cases[] = {
      {"a b", "syntax error at line 1"},
      {"a NEAR b NEAR c", "syntax error at line 1"},
      {"(a) NEAR b", "syntax error at line 1"},
      {"a NEAR (b)", "syntax error at line 1"},
      {"a NEAR NOT b", "syntax error at line 1"},
      {"AND a", "syntax error at line 1"},
      {"a OR OR b", "syntax error at line 1"},
      {")", "syntax error at line 1"},
      {"()", "syntax error at line 1"},
      {"a,b", "syntax error at line 1"},
      {"a \xA0 b", "syntax error at line 1"},
      {"\"abc", "syntax error at line 1"},  // the lone quote is a character token
      // Found at the end, after the line feed the compiler appends.
      {"a AND", "syntax error at line 2"},
      {"(a", "syntax error at line 2"},
      {"NOT", "syntax error at line 2"},
      {"a NEAR", "syntax error at line 2"},
      // Segments already built for the left part are released.
      {"(a OR b) AND (c NEAR d OR e", "syntax error at line 2"},
      {"a AND b OR c d", "syntax error at line 1"},
      // Lines count from 1, one per line feed read.
      {"a\n\nb", "syntax error at line 3"},
      {"\"x\ny\" z", "syntax error at line 2"},
      // A term the scanner cannot hold whole.
      {std::string(256, 'w'), "token too long at line 1"},
      {"a OR \n\"" + std::string(300, 'p') + "\"", "token too long at line 2"},
      // Nesting and right-grouping chains beyond the 1024 stack entries.
      {Repeat("(", 1022) + "a" + Repeat(")", 1022), "yyparse stack overflow at line 1"},
      {"a" + Repeat(" + a", 512), "yyparse stack overflow at line 1"},
      {"a" + Repeat(" - a", 5000), "yyparse stack overflow at line 1"},
      {Repeat("NOT ", 1023) + "a", "yyparse stack overflow at line 1"},
  };
  for (const Case& C : Cases) {
    const TResult R = Compile(C.Expression);
    // Some cases run to thousands of characters, so a failure shows only the first 40.
    const std::string Shown = C.Expression.substr(0, 40);
    EXPECT_FALSE(R.Ok) << Shown;
    EXPECT_EQ(R.Code, "") << Shown;
    // Comparing the whole list also proves that nothing is reported twice.
    EXPECT_EQ(R.Messages, std::vector<std::string>{C.Message}) << Shown;
  }
}

TEST(QVXREFINEParser, LimitsThatStillFit) {
  // One entry short of each bound above.
  EXPECT_EQ(Compile(Repeat("(", 1021) + "a" + Repeat(")", 1021)).Code, "0 a");
  // '+' groups to the right, so nothing is reduced before the end: 512 operands and 511 operators
  // make 1023 symbols, and the start state fills entry 1024.
  EXPECT_TRUE(Compile("a" + Repeat(" + a", 511)).Ok);
  // 1022 operators, one operand and the start state again make 1024 entries.
  EXPECT_TRUE(Compile(Repeat("NOT ", 1022) + "a").Ok);
  EXPECT_EQ(Compile(std::string(255, 'w')).Code, "0 " + std::string(255, 'w'));
  // The quotation marks count towards the 255 characters of a token, which leaves 253 for the
  // text.
  EXPECT_EQ(Compile("'" + std::string(253, 'p') + "'").Code, "0 " + std::string(253, 'p'));
}

TEST(QVXREFINEParser, LongLeftGroupingChains) {
  // Linear code generation is for the benchmarks; here the code must be
  // exactly that of the chain.
  const int N = 100000;
  // Both operators group to the left, so each pair is reduced before the next term is read and the
  // stack stays shallow. That is why 100000 terms pass here while 513 joined by '+' overflow.
  for (const char* Op : {" OR ", " AND "}) {
    std::string Text = "t0";
    for (int I = 1; I < N; ++I) Text += Op + ("t" + std::to_string(I));
    TSegment Code;
    ASSERT_TRUE(CompileSearchExpression(Text, Code, nullptr));
    // Each of the N terms takes two values, the push and its text, and the N - 1 operators one
    // each: 2N + N - 1.
    ASSERT_EQ(Code.Count(), 3 * N - 1);
    // Op begins with a blank, so its second character tells OR from AND.
    const int32_t Opcode = Op[1] == 'O' ? QVX_OP_OR : QVX_OP_AND;
    EXPECT_EQ(Code.GetCode(1), TCodeValue(std::string("t0")));
    for (int I = 1; I < N; ++I) {
      // The first term fills positions 0 and 1, and each later one adds push, text and operator.
      // For I = 1 the push is at 2, the text at 3 and the operator at 4.
      const int32_t At = 2 + 3 * (I - 1);
      ASSERT_EQ(Code.GetCode(At + 1), TCodeValue(std::string("t" + std::to_string(I)))) << I;
      ASSERT_EQ(Code.GetCode(At + 2), TCodeValue(Opcode)) << I;
    }
  }
}

TEST(QVXREFINEParser, CallerStepsByHand) {
  // What CompileSearchExpression does, spelled out; a second parse on the
  // same objects appends a second program to ResultSegment.
  auto Stream = std::make_unique<TYVCLStream>();
  auto Fill = [&](const std::string& Text) { qvx::testing::LoadScannerInput(*Stream, Text); };
  Fill("a OR b");
  auto Lex = std::make_unique<TQVXREFINELEXLex>(Stream.get());
  auto Parser = std::make_unique<TQVXREFINEParser>(Lex.get());
  EXPECT_EQ(Parser->yyparse(), 0);
  Fill("NOT c");
  EXPECT_EQ(Parser->yyparse(), 0);
  EXPECT_EQ(CodeText(Parser->ResultSegment()), "0 a 0 b 2 0 c 4");
  Fill("d e");
  // A failed parse returns 1 and leaves the code of the two earlier programs as it was.
  EXPECT_EQ(Parser->yyparse(), 1);
  EXPECT_EQ(Parser->yynerrs, 1);
  EXPECT_EQ(CodeText(Parser->ResultSegment()), "0 a 0 b 2 0 c 4");
  TStringList Messages;
  // The message is fetched from the stream, not from the parser.
  Stream->SaveToStrings(Messages);
  // The stream's line counter runs on across fills: two line feeds read
  // before this input began.
  EXPECT_EQ(Messages.ToVector(), std::vector<std::string>{"syntax error at line 3"});
  // Released in reverse order of construction, because the parser was given a pointer to the
  // scanner and the scanner one to the stream.
  Parser.reset();
  Lex.reset();
  Stream.reset();
}

// With no scanner, Getyylval leaves the caller's value untouched and yyparse meets the end at
// once.
TEST(QVXREFINEParser, WithoutAScanner) {
  auto Parser = std::make_unique<TQVXREFINEParser>(nullptr);
  YYSType Value{};
  Value.Text.Assign("kept");
  Parser->Getyylval(Value);
  EXPECT_EQ(Value.Text.Str(), "kept");
  EXPECT_EQ(Parser->yyparse(), 0);  // the empty input
  EXPECT_EQ(Parser->ResultSegment().Count(), 0);
}

TEST(QVXREFINEParser, TablesAndTheStatesThatHoldCode) {
  const TYParserTables& T = TQVXREFINEParser::Tables();
  ASSERT_EQ(T.States.size(), 26u);
  EXPECT_TRUE(YYParserTablesValid(T));
  // The states reached by expr or term, whose stacked values are segments.
  std::vector<int32_t> Holding;
  for (int32_t S = 0; S < 23; ++S)
    if (TQVXREFINEParser::StateHoldsSegment(S)) Holding.push_back(S);
  EXPECT_EQ(Holding, (std::vector<int32_t>{2, 3, 14, 15, 16, 17, 18, 19, 20, 21}));

  auto P = std::make_unique<TQVXREFINEParser>(nullptr);
  int32_t A = 99;
  EXPECT_FALSE(P->yyact(2, QVX_TOKEN_WORD, A));  // two operands side by side
  EXPECT_EQ(A, 99);
  EXPECT_TRUE(P->yyact(21, QVX_TOKEN_AND, A));  // AND binds tighter than OR
  EXPECT_EQ(A, 12);
  EXPECT_TRUE(P->yyact(20, QVX_TOKEN_OR, A));
  EXPECT_EQ(A, -3);
  EXPECT_TRUE(P->yygoto(0, TQVXREFINEParser::NT_EXPR, A));
  EXPECT_EQ(A, 3);
}

// Where a failed parse stops: bytes for the offset and length, characters
// for the column (under UTF-8 a letter of several bytes and an invalid
// byte count one each; under single-byte text every byte does).
TEST(QVXKTLocateSyntaxError, PlacesInBytesColumnsInCharacters) {
  std::string LongWord;
  for (int I = 0; I < 127; ++I) LongWord += "é";
  LongWord = "xx" + LongWord;  // 256 bytes; the limit falls inside the last letter
  struct Case {
    std::string Text;
    TQVXKTTextKind Kind;
    size_t Offset, Length;
    int32_t Line, Column;
  } Cases[] = {
      {"größe AND", TQVXKTTextKind::Utf8, 11, 0, 1, 10},
      {"größe AND", TQVXKTTextKind::SingleByte, 3, 1, 1, 4},  // \xC3\xB6: the second byte stands alone
      {"ФАЙЛ файл", TQVXKTTextKind::Utf8, 9, 8, 1, 6},
      {"a OR\n日本 語", TQVXKTTextKind::Utf8, 12, 3, 2, 4},
      {"a\xFF b", TQVXKTTextKind::Utf8, 3, 1, 1, 4},
      {"(\xE9t\xE9 x", TQVXKTTextKind::SingleByte, 5, 1, 1, 6},
      {LongWord, TQVXKTTextKind::Utf8, 0, LongWord.size(), 1, 1},
  };
  for (const Case& C : Cases) {
    const TQVXKTSyntaxErrorPlace P = QVXKTLocateSyntaxError(C.Text, C.Kind);
    EXPECT_TRUE(P.Failed) << C.Text;
    EXPECT_EQ(P.Offset, C.Offset) << C.Text;
    EXPECT_EQ(P.Length, C.Length) << C.Text;
    EXPECT_EQ(P.Line, C.Line) << C.Text;
    EXPECT_EQ(P.Column, C.Column) << C.Text;
  }
  EXPECT_FALSE(QVXKTLocateSyntaxError("größe AND ФАЙЛ").Failed);
  EXPECT_EQ(QVXKTLocateSyntaxError(LongWord).Message.rfind("token too long", 0), 0u);
}
