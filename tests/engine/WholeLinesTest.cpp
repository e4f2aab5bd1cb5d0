// Whole lines (TQVXKTTermOptions::WholeLinesOnly, qvxgrep's -x): a term's
// hit counts only where it is a line from its start to its end, a carriage
// return before the line feed being part of the line.
#include <qvx/engine/QVXBaseRefine.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <qvx/language/ExpressionCompiler.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"

using namespace qvx;
using qvx::testing::TByteStream;

namespace {

// Every term's hits, in code order, over the text in memory and, checked
// to agree, through a stream read a little at a time.
std::vector<std::vector<int64_t>> Hits(const std::string& Expression, const std::string& Text, bool MatchCase,
                                       bool WholeWords, bool* Holds = nullptr) {
  TSegment Code;
  EXPECT_TRUE(CompileSearchExpression(Expression, Code, nullptr)) << Expression;
  std::vector<std::vector<int64_t>> Out;
  for (bool ByStream : {false, true}) {
    TQVXRefineExecuter E;
    E.MatchCase = MatchCase;
    E.WholeWordsOnly = WholeWords;
    E.WholeLinesOnly = true;
    TByteStream Bytes(Text);
    const bool Result = ByStream ? E.ExecuteCodeByStream(Code, Bytes) : E.ExecuteCode(Code, Text);
    std::vector<std::vector<int64_t>> Got;
    for (const TQVXRefineDetailItem& Item : E.Detail) {
      Got.emplace_back();
      for (const TQVXRefineDetailPositionItem& P : Item.Positions) Got.back().push_back(P.Position);
    }
    TQVXRefineExecuter Decide;
    Decide.MatchCase = MatchCase;
    Decide.WholeWordsOnly = WholeWords;
    Decide.WholeLinesOnly = true;
    Decide.DecideOnly = true;
    EXPECT_EQ(Decide.ExecuteCode(Code, Text), Result) << Expression;
    if (Holds != nullptr) *Holds = Result;
    if (ByStream)
      EXPECT_EQ(Got, Out) << Expression << " through a stream";
    else
      Out = std::move(Got);
  }
  return Out;
}

TEST(WholeLines, AHitIsALineFromItsStartToItsEnd) {
  const std::string Text = "foo\nFoo\nfoo bar\nxfoo\nfoo\r\n*/\nfoobar\nfoo";
  struct Case {
    const char* Expression;
    bool MatchCase;
    std::vector<std::vector<int64_t>> Hits;
  } Cases[] = {
      {"foo", false, {{0, 4, 36}}},  // not in "foo bar", "xfoo", "foo\r" or "foobar"
      {"foo", true, {{0, 36}}},
      {"\"foo bar\"", false, {{8}}},
      {"foo OR bar", false, {{0, 4, 36}, {}}},
      {"foo AND NOT bar", false, {{0, 4, 36}, {}}},
      {"\"\\*/\"", false, {{26}}},
      {"foo*", false, {{0, 4, 29, 36}}},  // a wildcard's match to the end of the line's one word
      {"f?o", false, {{0, 4, 36}}},
      {"oo", false, {{}}},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Hits(C.Expression, Text, C.MatchCase, false), C.Hits) << C.Expression;
    // Whole words change nothing where the hit is a whole line.
    EXPECT_EQ(Hits(C.Expression, Text, C.MatchCase, true), C.Hits) << C.Expression << " with whole words";
  }
  // The text's ends are a line's ends; an empty text has no line to match.
  EXPECT_EQ(Hits("foo", "foo", false, false), (std::vector<std::vector<int64_t>>{{0}}));
  bool Holds = true;
  Hits("foo", "", false, false, &Holds);
  EXPECT_FALSE(Holds);
}

// Plain and literal terms over random texts of short lines: the hits are
// the reference's occurrences that begin a line and end one.
TEST(WholeLines, RandomLinesAgreeWithTheReference) {
  static const std::string Pieces[] = {"ab", "a", "b", "\n", "\n", "\r", " ", "*", "?"};
  static const std::string Terms[] = {"ab", "a", "b", "a b", "ab\nab", "\\*", "a\\?", " "};
  std::mt19937 Random(77);
  int Found = 0;
  for (int Round = 0; Round < 2000; ++Round) {
    std::string Text;
    for (size_t I = Random() % 30; I > 0; --I) Text += Pieces[Random() % std::size(Pieces)];
    const std::string Written = Terms[Random() % std::size(Terms)];
    std::string Term;  // as the phrase reads
    for (size_t I = 0; I < Written.size(); ++I) Term += Written[I] == '\\' ? Written[++I] : Written[I];
    std::vector<int64_t> Want;
    for (size_t At = 0; At + Term.size() <= Text.size(); ++At)
      if (Text.compare(At, Term.size(), Term) == 0 && (At == 0 || Text[At - 1] == '\n') &&
          (At + Term.size() == Text.size() || Text[At + Term.size()] == '\n'))
        Want.push_back(static_cast<int64_t>(At));
    Found += !Want.empty();
    ASSERT_EQ(Hits("\"" + Written + "\"", Text, true, false), (std::vector<std::vector<int64_t>>{Want}))
        << ::testing::PrintToString(Written) << " in " << ::testing::PrintToString(Text);
  }
  EXPECT_GT(Found, 100);
}

}  // namespace
