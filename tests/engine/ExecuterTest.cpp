// The executor's behaviour on hand-made code: terms, operators, detail list,
// whole words, wildcard continuation, malformed code and limits.
#include <qvx/engine/QVXBaseRefine.h>

#include <gtest/gtest.h>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"

using namespace qvx;
using qvx::testing::TPostfix;
using qvx::testing::TByteStream;
using qvx::testing::TSeekIgnoringStream;

namespace {

const std::string Animals = "THE CAT AND THE DOG";

std::vector<int64_t> PositionsOf(const TQVXRefineDetailItem& Item) {
  std::vector<int64_t> P;
  for (const auto& Hit : Item.Positions) P.push_back(Hit.Position);
  return P;
}

struct TCase {
  const char* Code;
  std::string Text;
  bool WholeWords;
  int32_t Near;
  bool Expected;
  std::vector<std::vector<int64_t>> Positions;  // per detail item
};

void PrintTo(const TCase& C, std::ostream* Os) {
  *Os << "'" << C.Code << "' on '" << C.Text << "' whole words " << C.WholeWords << " near " << C.Near;
}

class ExecuterCases : public ::testing::TestWithParam<TCase> {};

TEST_P(ExecuterCases, AnswerAndDetail) {
  const TCase& C = GetParam();
  TQVXRefineExecuter E;
  E.WholeWordsOnly = C.WholeWords;
  E.NearestLength = C.Near;
  TPostfix Code(C.Code);
  EXPECT_EQ(E.ExecuteCode(Code, C.Text), C.Expected);
  ASSERT_EQ(E.Detail.size(), C.Positions.size());
  for (size_t I = 0; I < C.Positions.size(); ++I) {
    EXPECT_EQ(PositionsOf(E.Detail[I]), C.Positions[I]) << "item " << I;
    for (const auto& Hit : E.Detail[I].Positions) EXPECT_EQ(Hit.MatchText, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Executer, ExecuterCases,
    ::testing::Values(TCase{"THE", Animals, false, 50, true, {{0, 12}}},
                      // Offset 0 and the blank after each THE count as word edges.
                      TCase{"THE", Animals, true, 50, true, {{0, 12}}},
                      // So does the end of the text.
                      TCase{"DOG", Animals, true, 50, true, {{16}}}, TCase{"HE", Animals, false, 50, true, {{1, 13}}},
                      TCase{"HE", Animals, true, 50, false, {{}}},
                      TCase{"CAT DOG NEAR", Animals, false, 50, true, {{4}, {16}}},
                      // The distance 12 is not below 12.
                      TCase{"CAT DOG NEAR", Animals, false, 12, false, {{4}, {16}}},
                      TCase{"CAT DOG NEAR", Animals, false, 13, true, {{4}, {16}}},
                      TCase{"CAT DOG NEAR", Animals, false, 0, false, {{4}, {16}}},
                      TCase{"CAT DOG NEAR", Animals, false, -20, false, {{4}, {16}}},
                      TCase{"CAT BIRD NEAR", Animals, false, 1000, false, {{4}, {}}},
                      // NOT of no hits is the list holding 0, which AND takes as a hit.
                      TCase{"CAT BIRD NOT AND", Animals, false, 50, true, {{4}, {}}},
                      TCase{"CAT NOT", Animals, false, 50, false, {{4}}},
                      TCase{"BIRD NOT", Animals, false, 50, true, {{}}},
                      TCase{"CAT BIRD OR", Animals, false, 50, true, {{4}, {}}},
                      TCase{"BIRD CAT OR", Animals, false, 50, true, {{}, {4}}},
                      TCase{"BIRD FISH OR", Animals, false, 50, false, {{}, {}}},
                      TCase{"THE BIRD AND", Animals, false, 50, false, {{0, 12}, {}}},
                      TCase{"THE CAT AND DOG AND", Animals, false, 50, true, {{0, 12}, {4}, {16}}},
                      // NEAR of a NEAR: within 13, THE NEAR CAT gives 4, 0, 4, 12 and DOG
                      // at 16 is near 4 and 12; within 5 only 4, 0 is left, too far from 16.
                      TCase{"THE CAT NEAR DOG NEAR", Animals, false, 13, true, {{0, 12}, {4}, {16}}},
                      TCase{"THE CAT NEAR DOG NEAR", Animals, false, 5, false, {{0, 12}, {4}, {16}}},
                      // Overlapping hits are all found.
                      TCase{"AA", "AAAA", false, 50, true, {{0, 1, 2}}}, TCase{"AA", "AAAA", true, 50, false, {{}}},
                      // Whole words: separators, the underscore and digits at either edge.
                      TCase{"CAT", "(CAT), CAT_ 9CAT CAT9 -CAT-", true, 50, true, {{1, 23}}},
                      TCase{"CAT",
                            "\xA6"
                            "CAT\xA6 \xA0"
                            "CAT",
                            true,
                            50,
                            true,
                            {{1}}},
                      TCase{"CAT", "", false, 50, false, {{}}}));

TEST(ExecuterTest, EmptyCodeGivesFalseAndNoDetail) {
  TQVXRefineExecuter E;
  TSegment Code;
  EXPECT_FALSE(E.ExecuteCode(Code, Animals));
  EXPECT_TRUE(E.Detail.empty());
}

TEST(ExecuterTest, MatchCaseOffFoldsTheTextButNotTheTerm) {
  TQVXRefineExecuter E;
  E.MatchCase = false;
  TPostfix Upper("CAT"), Lower("cat");
  EXPECT_TRUE(E.ExecuteCode(Upper, "the Cat"));
  EXPECT_EQ(PositionsOf(E.Detail[0]), std::vector<int64_t>{4});
  EXPECT_FALSE(E.ExecuteCode(Lower, "the cat"));
  E.MatchCase = true;
  EXPECT_FALSE(E.ExecuteCode(Upper, "the Cat"));
  EXPECT_TRUE(E.ExecuteCode(Lower, "the cat"));
}

TEST(ExecuterTest, MalformedCodeIsTolerated) {
  TQVXRefineExecuter E;
  // Operators without operands see empty lists.
  TPostfix Lonely("AND OR NEAR");
  EXPECT_FALSE(E.ExecuteCode(Lonely, Animals));
  EXPECT_TRUE(E.Detail.empty());
  TPostfix Negated("NOT");
  EXPECT_TRUE(E.ExecuteCode(Negated, Animals));

  // A term opcode at the end of the code is the empty term, which finds
  // nothing, as an empty term text does.
  TPostfix Cut("CAT");
  Cut.AddCodes({QVX_OP_TERM, "", QVX_OP_OR, QVX_OP_TERM});
  EXPECT_FALSE(E.ExecuteCode(Cut, Animals));  // the last value answers
  ASSERT_EQ(E.Detail.size(), 3u);
  for (size_t I : {1u, 2u}) {
    EXPECT_EQ(E.Detail[I].Term, "");
    EXPECT_TRUE(E.Detail[I].Positions.empty());
  }

  // Unknown opcodes are skipped; an empty value reads as opcode 0 and a
  // numeric term text is searched as its digits.
  TSegment Odd;
  Odd.AddCodes({7, -1, TCodeValue(), 42, 2.0, "1", QVX_OP_TERM, "CAT", 5});
  EXPECT_TRUE(E.ExecuteCode(Odd, "x42 CAT"));
  ASSERT_EQ(E.Detail.size(), 2u);
  EXPECT_EQ(E.Detail[0].Term, "42");
  EXPECT_EQ(PositionsOf(E.Detail[0]), std::vector<int64_t>{1});
  EXPECT_EQ(PositionsOf(E.Detail[1]), std::vector<int64_t>{4});
}

TEST(ExecuterTest, OpcodeThatIsNoIntegerRaisesAndLeavesTheExecuterReusable) {
  TQVXRefineExecuter E;
  TPostfix Words("CAT");
  Words.AddCode("AND");
  EXPECT_THROW(E.ExecuteCode(Words, Animals), EConvertError);
  TPostfix List("CAT");
  List.AddCode(TPositionList{1});
  TByteStream Stream(Animals);
  EXPECT_THROW(E.ExecuteCodeByStream(List, Stream), EConvertError);
  EXPECT_FALSE(E.ExecuteCommand());  // the failed run let go of code and stream

  TPostfix Good("DOG");
  EXPECT_TRUE(E.ExecuteCode(Good, Animals));
  ASSERT_EQ(E.Detail.size(), 1u);
  EXPECT_EQ(E.Detail[0].Term, "DOG");
}

TEST(ExecuterTest, RunsAreIndependent) {
  TQVXRefineExecuter E;
  TPostfix Code("THE BIRD OR");
  EXPECT_TRUE(E.ExecuteCode(Code, Animals));
  EXPECT_EQ(E.Detail.size(), 2u);
  // A leftover stack value of the first run must not answer for the second.
  TPostfix Nothing("BIRD");
  EXPECT_FALSE(E.ExecuteCode(Nothing, Animals));
  EXPECT_EQ(E.Detail.size(), 1u);
  EXPECT_FALSE(E.ExecuteCommand());
}

TEST(ExecuterTest, StreamRunSearchesFromTheStartWhateverThePosition) {
  TQVXRefineExecuter E;
  TPostfix Code("THE DOG AND");
  TByteStream Stream(Animals);
  Stream.SetPosition(14);
  EXPECT_TRUE(E.ExecuteCodeByStream(Code, Stream));
  ASSERT_EQ(E.Detail.size(), 2u);
  EXPECT_EQ(PositionsOf(E.Detail[0]), (std::vector<int64_t>{0, 12}));
  // The last search ran off the end.
  EXPECT_EQ(Stream.Position(), static_cast<int64_t>(Animals.size()));

  TMemoryStream Memory(Animals);
  Memory.SetPosition(Memory.Size());
  EXPECT_TRUE(E.ExecuteCodeByStream(Code, Memory));
  EXPECT_EQ(Memory.Position(), Memory.Size());
}

TEST(ExecuterTest, WildcardHitsCarryTheirText) {
  TQVXRefineExecuter E;
  TPostfix Code("C?T DOG AND");
  EXPECT_TRUE(E.ExecuteCode(Code, Animals));
  ASSERT_EQ(E.Detail.size(), 2u);
  ASSERT_EQ(E.Detail[0].Positions.size(), 1u);
  EXPECT_EQ(E.Detail[0].Positions[0], (TQVXRefineDetailPositionItem{"CAT", 4}));
  EXPECT_EQ(E.Detail[1].Positions[0], (TQVXRefineDetailPositionItem{"", 16}));
}

// With whole words the processor stops on the separator that ends a match;
// the next match needs that separator as its start, so the search must go on
// from there and not one byte later.
TEST(ExecuterTest, ConsecutiveWildcardHitsAreAllReported) {
  struct {
    std::string Text;
    bool WholeWords;
    std::vector<TQVXRefineDetailPositionItem> Hits;
  } Cases[] = {
      {".ABC.ABD.", true, {{"ABC", 1}, {"ABD", 5}}},
      {".ABC.ABD.", false, {{"AB", 1}, {"AB", 5}}},
      {".AB.AB.AB.", true, {{"AB", 1}, {"AB", 4}, {"AB", 7}}},
      {" ABX ABY ABZ ", true, {{"ABX", 1}, {"ABY", 5}, {"ABZ", 9}}},
  };
  for (const auto& C : Cases) {
    TQVXRefineExecuter E;
    E.WholeWordsOnly = C.WholeWords;
    TPostfix Code("AB*");
    EXPECT_TRUE(E.ExecuteCode(Code, C.Text));
    ASSERT_EQ(E.Detail.size(), 1u);
    EXPECT_EQ(E.Detail[0].Positions, C.Hits) << C.Text << " whole words " << C.WholeWords;
  }
}

// An empty match ends where it begins, and that is where the next search
// starts: after the separator that follows it lies the next empty match or
// word, which going on from the byte after the separator would skip. At the
// start of the text, where the processor anchors a match and finds it again
// from its own offset, the search must still move on. Words next to empty
// ones are all found (whether an empty word counts as a hit is the
// processor's business), and no search repeats a hit.
TEST(ExecuterTest, EmptyWildcardMatchesLoseNoHitAndStillAdvance) {
  struct {
    const char* Term;
    std::string Text;
    bool WholeWords;
    std::vector<TQVXRefineDetailPositionItem> Hits;  // with whole words: those with a text
  } Cases[] = {
      {"*", "a.b..c", false, {{"", 0}, {"", 2}, {"", 4}, {"", 5}}},
      {"*", "abc", false, {{"", 0}}},
      {"*", "a..b.", true, {{"a", 0}, {"b", 3}}},
      {"*", "a.b..c", true, {{"a", 0}, {"b", 2}, {"c", 5}}},
      {"**", "x. .y", true, {{"x", 0}, {"y", 4}}},
      {"*", ".ABC.ABD", true, {{"ABC", 1}, {"ABD", 5}}},
  };
  for (const auto& C : Cases) {
    TQVXRefineExecuter E;
    E.WholeWordsOnly = C.WholeWords;
    TPostfix Code(C.Term);
    EXPECT_TRUE(E.ExecuteCode(Code, C.Text));
    ASSERT_EQ(E.Detail.size(), 1u);
    std::vector<TQVXRefineDetailPositionItem> Hits;
    int64_t Last = -1;
    for (const auto& Hit : E.Detail[0].Positions) {
      EXPECT_GT(Hit.Position, Last);
      Last = Hit.Position;
      if (!C.WholeWords || !Hit.MatchText.empty()) Hits.push_back(Hit);
    }
    EXPECT_EQ(Hits, C.Hits) << C.Term << " on " << C.Text << " whole words " << C.WholeWords;
  }
}

// A stream that drops every absolute seek back to its start: the searches
// keep finding the same hit, which must end the term, not repeat it forever.
TEST(ExecuterTest, StreamThatIgnoresSeeksCannotHangATerm) {
  TQVXRefineExecuter E;
  TPostfix Code("A");
  TSeekIgnoringStream Stream("AAAA");
  E.ExecuteCodeByStream(Code, Stream);
  ASSERT_EQ(E.Detail.size(), 1u);
  EXPECT_LE(E.Detail[0].Positions.size(), 4u);
}

// Every a of one term within reach of every b of the other: 2.5e9 pairs are
// more offsets than a position list can index. The join must refuse before
// it allocates them.
TEST(ExecuterTest, NearResultBeyondTheListLimitRaises) {
  TQVXRefineExecuter E;
  E.NearestLength = 1000000;
  TPostfix Code("A A NEAR");
  EXPECT_THROW(E.ExecuteCode(Code, std::string(50000, 'A')), EListError);
}

}  // namespace
