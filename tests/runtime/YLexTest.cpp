#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>
#include <qvx/runtime/YLex.h>
#include <qvx/runtime/YStream.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace qvx;

namespace {

// A small DFA, built the way a generator lays it out (mark and match lists
// alike), for these rules:
//   1  ab        2  a         3  [a-z]+     4  \n (nothing)
//   5  one character that is none of a-z, 0-9, LF, # (returns it)
//   6  ^X        (only at the beginning of a line)
//   7..11  [0-9]+, five rules at once: enough candidates per character to
//          fill the match stack within one match
// '#' begins no match at all.
class TTestTables {
public:
  TTestTables() {
    const TYCharSet Lower = TYCharSet::Range('a', 'z');
    const TYCharSet Digits = TYCharSet::Range('0', '9');
    const TYCharSet Other = TYCharSet::AnyButZero() - Lower - Digits - TYCharSet::Of("\n#");
    const std::vector<TYLexTransition> Begin = {
        {TYCharSet::Single('a'), 2}, {Lower - TYCharSet::Single('a'), 4}, {TYCharSet::Single('\n'), 5}, {Digits, 7}};
    std::vector<TYLexTransition> Away = Begin, AtLineStart = Begin;
    Away.push_back({Other, 6});
    AtLineStart.push_back({Other - TYCharSet::Single('X'), 6});
    AtLineStart.push_back({TYCharSet::Single('X'), 8});
    AddState({}, Away);                                                                    // 0
    AddState({}, AtLineStart);                                                             // 1
    AddState({2, 3}, {{TYCharSet::Single('b'), 3}, {Lower - TYCharSet::Single('b'), 4}});  // 2: a
    AddState({1, 3}, {{Lower, 4}});                                                        // 3: ab
    AddState({3}, {{Lower, 4}});                                                           // 4: letters
    AddState({4}, {});                                                                     // 5: LF
    AddState({5}, {});                                                                     // 6: other
    AddState({7, 8, 9, 10, 11}, {{Digits, 7}});                                            // 7: digits
    AddState({6}, {});                                                                     // 8: ^X
  }

  TYLexTables Tables() const { return {Rules, Rules, Transitions, States}; }

private:
  void AddState(std::vector<int32_t> StateRules, std::vector<TYLexTransition> Out) {
    TYLexState S;
    S.MarkFirst = S.MatchFirst = static_cast<int32_t>(Rules.size()) + 1;
    Rules.insert(Rules.end(), StateRules.begin(), StateRules.end());
    S.MarkLast = S.MatchLast = static_cast<int32_t>(Rules.size());
    S.TransitionFirst = static_cast<int32_t>(Transitions.size()) + 1;
    Transitions.insert(Transitions.end(), Out.begin(), Out.end());
    S.TransitionLast = static_cast<int32_t>(Transitions.size());
    States.push_back(S);
  }

  std::vector<int32_t> Rules;
  std::vector<TYLexTransition> Transitions;
  std::vector<TYLexState> States;
};

const TTestTables& TestTables() {
  static const TTestTables T;
  return T;
}

struct TMatch {
  int32_t Rule;
  std::string Text;
  bool operator==(const TMatch&) const = default;
};

// Each action is logged; by default rules return 1000 + the rule number,
// rule 5 its character, rule 4 nothing. Override lets a test change that.
class TTestLex : public TYLex {
public:
  using TYLex::TYLex;
  int32_t yylex() override { return yydrive(FTables); }
  void* GetYYlvalPonter() override { return nullptr; }

  std::function<bool(TTestLex&, int32_t Rule)> Override;  // true: handled
  std::vector<TMatch> Log;
  int32_t MatchCount() const { return FMatchCount; }

protected:
  void yyaction(int32_t Rule) override {
    Log.push_back({Rule, yytext});
    if (Override && Override(*this, Rule)) return;
    if (Rule == 4) return;
    if (Rule == 5)
      returnc(yytext[0]);
    else
      returnn(1000 + Rule);
  }

private:
  TYLexTables FTables = TestTables().Tables();
};

struct TFixture {
  explicit TFixture(const std::string& Text) {
    Stream.InputStream().Write(Text.data(), static_cast<int64_t>(Text.size()));
    Stream.InputStream().Write("\0", 1);
    Stream.InputStream().SetPosition(0);
  }
  std::vector<int32_t> Tokens() {
    std::vector<int32_t> T;
    for (int32_t Tok, Guard = 0; (Tok = Lex.yylex()) != 0 && Guard < 10000; ++Guard) T.push_back(Tok);
    return T;
  }
  std::vector<std::string> Messages() {
    TStringList L;
    Stream.SaveToStrings(L);
    return L.ToVector();
  }
  TYVCLStream Stream;
  TTestLex Lex{&Stream};
};

}  // namespace

TEST(YLex, TestTablesAreValid) {
  EXPECT_TRUE(YYLexTablesValid(TestTables().Tables(), 2));
  // The check catches what the driver would trip over.
  const int32_t BadRule[] = {300};
  const TYLexState OneState[] = {{1, 1, 1, 1, 1, 0}};
  EXPECT_FALSE(YYLexTablesValid({BadRule, BadRule, {}, OneState}, 1));
  const TYLexTransition Overlap[] = {{TYCharSet::Range('a', 'c'), 0}, {TYCharSet::Range('c', 'd'), 0}};
  const TYLexState Overlapping[] = {{1, 0, 1, 0, 1, 2}};
  EXPECT_FALSE(YYLexTablesValid({{}, {}, Overlap, Overlapping}, 1));
}

TEST(YLex, LongestMatchThenLowestRule) {
  struct Case {
    const char* Input;
    std::vector<TMatch> Matches;
  } Cases[] = {
      {"ab", {{1, "ab"}}},             // ab and [a-z]+ tie: rule 1
      {"a", {{2, "a"}}},               // a and [a-z]+ tie: rule 2
      {"abc", {{3, "abc"}}},           // the longer match wins
      {"ab+", {{1, "ab"}, {5, "+"}}},  // what was read beyond goes back
      {"b\nc", {{3, "b"}, {4, "\n"}, {3, "c"}}},
      {"12", {{7, "12"}}},
  };
  for (const Case& C : Cases) {
    TFixture F(C.Input);
    F.Tokens();
    EXPECT_EQ(F.Lex.Log, C.Matches) << C.Input;
  }
}

TEST(YLex, EmptyInputAndNoStream) {
  TFixture F("");
  EXPECT_EQ(F.Lex.yylex(), 0);
  EXPECT_EQ(F.Lex.yylex(), 0);  // the input is gone after the first end

  TTestLex NoStream(nullptr);
  EXPECT_EQ(NoStream.get_char(), '\0');
  NoStream.put_char('x');
  NoStream.message("dropped");
  NoStream.fatal("dropped");
  EXPECT_EQ(NoStream.yylex(), 0);
  EXPECT_TRUE(NoStream.yywrap());
}

TEST(YLex, ReturncGivesCodesUpTo255) {
  TFixture F("\xC8");
  EXPECT_EQ(F.Tokens(), (std::vector<int32_t>{200}));
}

TEST(YLex, UnmatchedCharactersAreEchoed) {
  TFixture F("#a##");
  EXPECT_EQ(F.Tokens(), (std::vector<int32_t>{1002}));
  EXPECT_EQ(F.Stream.OutputStream().DataString(), "###");
}

TEST(YLex, YYLessHandsTheRestBack) {
  TFixture F("abc");
  bool First = true;
  F.Lex.Override = [&](TTestLex& L, int32_t) {
    if (First) L.yyless(1);
    First = false;
    return false;
  };
  F.Tokens();
  EXPECT_EQ(F.Lex.Log, (std::vector<TMatch>{{3, "abc"}, {3, "bc"}}));
}

TEST(YLex, YYMoreStartsTheNextMatchWithTheText) {
  TFixture F("abc+");
  F.Lex.Override = [](TTestLex& L, int32_t Rule) {
    if (Rule != 3) return false;
    L.yymore();
    return true;  // no token: on with the next match
  };
  EXPECT_EQ(F.Tokens(), (std::vector<int32_t>{'a'}));
  EXPECT_EQ(F.Lex.Log, (std::vector<TMatch>{{3, "abc"}, {5, "abc+"}}));
}

TEST(YLex, RejectTriesTheNextCandidate) {
  TFixture F("ab ");
  F.Lex.Override = [](TTestLex& L, int32_t Rule) {
    if (Rule == 1 || Rule == 3) {
      L.reject();
      return true;
    }
    return false;
  };
  F.Tokens();
  // ab by rule 1, then the same length by rule 3, then the shorter a by
  // rule 2; what rule 2 left over is scanned again.
  EXPECT_EQ(F.Lex.Log, (std::vector<TMatch>{{1, "ab"}, {3, "ab"}, {2, "a"}, {3, "b"}, {5, " "}}));
}

TEST(YLex, EchoWritesTheMatch) {
  TFixture F("ab");
  F.Lex.Override = [](TTestLex& L, int32_t) {
    L.echo();
    return false;
  };
  F.Tokens();
  EXPECT_EQ(F.Stream.OutputStream().DataString(), "ab");
}

TEST(YLex, LineStartBeginStates) {
  // A fresh scanner is not at a line start; after a line feed, and after
  // the reset at the end of input, it is.
  TFixture F("XX\nX");
  EXPECT_EQ(F.Tokens(), (std::vector<int32_t>{'X', 'X', 1006}));
  F.Stream.InputStream().Write("X\0", 2);
  F.Stream.InputStream().SetPosition(0);
  EXPECT_EQ(F.Tokens(), (std::vector<int32_t>{1006}));
}

TEST(YLex, MatchesStopAt255Characters) {
  for (size_t Length : {254u, 255u, 256u, 600u}) {
    TFixture F(std::string(Length, 'q'));
    std::vector<bool> TooLong;
    F.Lex.Override = [&](TTestLex& L, int32_t) {
      TooLong.push_back(L.MatchTooLong());
      return false;
    };
    F.Tokens();
    size_t Total = 0;
    for (const TMatch& M : F.Lex.Log) {
      EXPECT_LE(M.Text.size(), 255u);
      Total += M.Text.size();
    }
    EXPECT_EQ(Total, Length) << "no character may be lost";
    EXPECT_EQ(TooLong.front(), Length > 255) << Length;
  }
}

TEST(YLex, MatchStackNeverOverflows) {
  // Five candidates for every digit: 250 digits would need 1250 entries.
  // The match ends at the 204th digit, the last whose candidates all fit,
  // so the lowest rule still wins; the rest is the next match.
  TFixture F(std::string(250, '7'));
  EXPECT_EQ(F.Tokens(), (std::vector<int32_t>{1007, 1007}));
  EXPECT_EQ(F.Lex.Log, (std::vector<TMatch>{{7, std::string(204, '7')}, {7, std::string(46, '7')}}));
  EXPECT_EQ(F.Messages(), (std::vector<std::string>{"match stack overflow"}));
}

TEST(YLex, OutOfRangeRulesAreNotStored) {
  TFixture F("");
  F.Lex.yymark(257);
  F.Lex.yymark(0);
  EXPECT_EQ(F.Messages(), (std::vector<std::string>{"too many rules"}));
  for (int32_t I = 0; I < TYLex::MaxMatches + 10; ++I) F.Lex.yymatch(1);
  EXPECT_EQ(F.Lex.MatchCount(), TYLex::MaxMatches);
}
