#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>
#include <qvx/runtime/YLex.h>
#include <qvx/runtime/YParser.h>
#include <qvx/runtime/YStream.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace qvx;

namespace {

// A grammar with an error rule, so that every part of the recovery runs:
//   1  L : (empty)       3  S : 'x' ';'
//   2    | L S           4    | error ';'
constexpr int32_t X = 'x', SEMI = ';', L = -1, S = -2;

constexpr TYParserAction Actions[] = {
    {0, 0},    {X, 2}, {TYParser::ErrorToken, 3},  // 1-3: state 1
    {SEMI, 5},                                     // 4: state 2
    {SEMI, 6},                                     // 5: state 3
};
constexpr TYParserGoto Gotos[] = {{L, 1}, {S, 4}};
constexpr TYParserState States[] = {
    {-1, 1, 0, 1, 1},  // 0
    {0, 1, 3, 2, 2},   // 1: L
    {0, 4, 4, 1, 0},   // 2: L x
    {0, 5, 5, 1, 0},   // 3: L error
    {-2, 1, 0, 1, 0},  // 4: L S
    {-3, 1, 0, 1, 0},  // 5: L x ;
    {-4, 1, 0, 1, 0},  // 6: L error ;
};
constexpr TYParserRule Rules[] = {{0, L}, {2, L}, {2, S}, {2, S}};
constexpr TYParserTables Tables{Actions, Gotos, States, Rules};
static_assert(YYParserTablesValid(Tables));

// Hands out a fixed list of tokens; 256 comes with an error text, as a
// scanner that cannot form a token leaves it.
class TTokenLex : public TYLex {
public:
  TTokenLex(TYStream* Stream, std::vector<int32_t> Tokens) : TYLex(Stream), FTokens(std::move(Tokens)) {}
  int32_t yylex() override {
    SetErrorText("");
    if (FNext >= FTokens.size()) return 0;
    yylval = static_cast<int32_t>(FNext);
    const int32_t T = FTokens[FNext++];
    if (T == TYParser::ErrorToken) SetErrorText("bad token");
    return T;
  }
  void* GetYYlvalPonter() override { return &yylval; }
  int32_t yylval = 0;

private:
  std::vector<int32_t> FTokens;
  size_t FNext = 0;
};

class TTestParser : public TYParser {
public:
  using TYParser::TYParser;
  int32_t yyparse() override { return yydrive(Tables); }

  std::function<void(TTestParser&, int32_t Rule)> OnRule;
  std::vector<int32_t> Reduced;
  std::vector<int32_t> Discarded;  // the states whose values were released

protected:
  void yyaction(int32_t Rule) override {
    Reduced.push_back(Rule);
    if (OnRule) OnRule(*this, Rule);
  }
  void yyshift() override {
    if (YLex() != nullptr) yyval = *static_cast<const int32_t*>(YLex()->GetYYlvalPonter());
  }
  void yypush(int32_t Sp) override { yyv[Sp] = yyval; }
  void yydiscard(int32_t State, int32_t) override { Discarded.push_back(State); }

private:
  int32_t yyv[MaxDepth + 1] = {};
  int32_t yyval = 0;
};

struct TFixture {
  explicit TFixture(std::vector<int32_t> Tokens) : Lex(&Stream, std::move(Tokens)) {}
  std::vector<std::string> Messages() {
    TStringList M;
    Stream.SaveToStrings(M);
    return M.ToVector();
  }
  TYVCLStream Stream;
  TTokenLex Lex;
  TTestParser Parser{&Lex};
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(YParser, AcceptsAndReleasesTheStack) {
  TFixture F({X, SEMI, X, SEMI});
  EXPECT_EQ(F.Parser.yyparse(), 0);
  EXPECT_EQ(F.Parser.Reduced, (std::vector<int32_t>{1, 3, 2, 3, 2}));
  EXPECT_EQ(F.Parser.Discarded, (std::vector<int32_t>{1, 0}));
  EXPECT_TRUE(F.Messages().empty());
  EXPECT_EQ(F.Parser.yynerrs, 0);
}

TEST(YParser, RecoveryPopsToTheErrorStateAndDropsTokens) {
  TFixture F({X, X, SEMI});
  EXPECT_EQ(F.Parser.yyparse(), 0);
  EXPECT_EQ(F.Messages(), Lines{"syntax error at line 1"});
  EXPECT_EQ(F.Parser.yynerrs, 1);
  EXPECT_EQ(F.Parser.Reduced, (std::vector<int32_t>{1, 4, 2}));
  // The x popped by the recovery is released at once, the rest at the end.
  EXPECT_EQ(F.Parser.Discarded, (std::vector<int32_t>{2, 1, 0}));
}

TEST(YParser, RecoveryThatReachesTheEndFails) {
  TFixture F({X});
  EXPECT_EQ(F.Parser.yyparse(), 1);
  EXPECT_EQ(F.Messages(), Lines{"syntax error at line 1"});
  EXPECT_EQ(F.Parser.Discarded, (std::vector<int32_t>{2, 3, 1, 0}));
}

TEST(YParser, TraceLines) {
  TFixture F({X, X, SEMI});
  F.Parser.OnRule = [](TTestParser& P, int32_t Rule) {
    if (Rule == 1) P.yydebug = true;  // yyparse itself always starts with the trace off
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(F.Parser.yyparse(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "state 1, char 120\n"
            "state 2, char 120\n"
            "error recovery pops state 2, uncovers 1\n"
            "state 3, char 120\n"
            "error recovery discards char 120\n"
            "state 3, char 59\n"
            "state 6, char -1\n"
            "reduce 4\n"
            "state 4, char -1\n"
            "reduce 2\n"
            "state 1, char 0\n");

  TFixture G({X, SEMI});
  G.Parser.OnRule = [](TTestParser& P, int32_t) {
    P.yydebug = true;
    P.yyerrlab();
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(G.Parser.yyparse(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error recovery fails ... abort\n");
  EXPECT_TRUE(G.Messages().empty());
}

TEST(YParser, RequestsFromRuleActions) {
  struct Case {
    const char* Name;
    std::function<void(TTestParser&)> Request;
    int32_t Result;
    std::vector<int32_t> Reduced;
    int32_t Errors;
  } Cases[] = {
      {"abort", [](TTestParser& P) { P.yyabort(); }, 1, {1, 3}, 0},
      {"accept", [](TTestParser& P) { P.yyaccept(); }, 0, {1, 3}, 0},
      // Recovery without a message: the second x is dropped, then error ';'.
      {"errlab", [](TTestParser& P) { P.yyerrlab(); }, 0, {1, 3, 4, 2}, 1},
  };
  for (const Case& C : Cases) {
    TFixture F({X, SEMI, X, SEMI});
    bool Done = false;
    F.Parser.OnRule = [&](TTestParser& P, int32_t Rule) {
      if (Rule == 3 && !Done) C.Request(P);
      if (Rule == 3) Done = true;
    };
    EXPECT_EQ(F.Parser.yyparse(), C.Result) << C.Name;
    EXPECT_EQ(F.Parser.Reduced, C.Reduced) << C.Name;
    EXPECT_EQ(F.Parser.yynerrs, C.Errors) << C.Name;
    EXPECT_TRUE(F.Messages().empty()) << C.Name;
  }
}

TEST(YParser, YYErrOkEndsRecoveryAtOnce) {
  for (bool ErrOk : {false, true}) {
    TFixture F({X, X, SEMI, X, X, SEMI});
    F.Parser.OnRule = [&](TTestParser& P, int32_t Rule) {
      if (Rule == 4 && ErrOk) P.yyerrok();
    };
    EXPECT_EQ(F.Parser.yyparse(), 0);
    // Without yyerrok the second error comes within three shifts of the
    // first and is not reported.
    EXPECT_EQ(F.Messages().size(), ErrOk ? 2u : 1u);
    EXPECT_EQ(F.Parser.yynerrs, ErrOk ? 2 : 1);
  }
}

TEST(YParser, ScannerErrorTokenIsReportedNotShifted) {
  // State 1 shifts the grammar's error token; a scanner's 256 must still
  // be reported, with the scanner's text.
  TFixture F({TYParser::ErrorToken, SEMI});
  EXPECT_EQ(F.Parser.yyparse(), 0);
  EXPECT_EQ(F.Messages(), Lines{"bad token at line 1"});
  EXPECT_EQ(F.Parser.Reduced, (std::vector<int32_t>{1, 4, 2}));
}

TEST(YParser, YYErrorWritesTheLineThenRaisesOnError) {
  TFixture F({X});
  F.Stream.yylineno = 4;
  std::vector<Lines> Seen;
  F.Parser.OnError = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &F.Parser);
    Seen.push_back(F.Messages());
  };
  F.Parser.yyparse();
  EXPECT_EQ(Seen, std::vector<Lines>{Lines{"syntax error at line 5"}});

  TTestParser Alone(nullptr);
  bool Raised = false;
  Alone.OnError = [&](TObject*) { Raised = true; };
  Alone.yyerror("dropped");
  EXPECT_FALSE(Raised);
  EXPECT_EQ(Alone.Getyylineno(), 0);
  EXPECT_EQ(Alone.Getyycolno(), 0);
  EXPECT_EQ(Alone.yyparse(), 0);  // no scanner: the input is empty
}

TEST(YParser, NegativeTokenIsEndOfInput) {
  TFixture F({X, SEMI, -7, X});
  EXPECT_EQ(F.Parser.yyparse(), 0);
  EXPECT_EQ(F.Parser.Reduced, (std::vector<int32_t>{1, 3, 2}));
}
