// Literal terms (QVX_OP_LITERAL) in the executor: their * and ? are bytes
// like any other, found wherever the term's bytes stand, as a plain term's
// are, and code saved before literal terms existed loads and runs as it
// always did.
#include <qvx/engine/QVXBaseRefine.h>

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include <qvx/language/ExpressionCompiler.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"

using namespace qvx;
using qvx::testing::TByteStream;

namespace {

char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }
// The texts' only character beyond ASCII is é, a letter.
bool WordByte(char C) {
  const auto B = static_cast<unsigned char>(C);
  return std::isalnum(B) || C == '_' || B >= 128;
}

// Every offset where Term's bytes stand in Text, read one byte at a time:
// the reference a literal term's hits must equal. Term is as compiled code
// holds it, upper-cased where case is ignored.
std::vector<int64_t> ReferenceHits(const std::string& Text, const std::string& Term, bool MatchCase, bool WholeWords) {
  std::vector<int64_t> Hits;
  for (size_t At = 0; At + Term.size() <= Text.size(); ++At) {
    bool Same = true;
    for (size_t I = 0; I < Term.size() && Same; ++I) Same = (MatchCase ? Text[At + I] : Upper(Text[At + I])) == Term[I];
    if (!Same) continue;
    if (WholeWords &&
        ((At > 0 && WordByte(Text[At - 1])) || (At + Term.size() < Text.size() && WordByte(Text[At + Term.size()]))))
      continue;
    Hits.push_back(static_cast<int64_t>(At));
  }
  return Hits;
}

std::vector<int64_t> Positions(const TQVXRefineDetail& Detail) {
  std::vector<int64_t> P;
  if (Detail.empty()) return P;
  for (const TQVXRefineDetailPositionItem& Item : Detail[0].Positions) P.push_back(Item.Position);
  return P;
}

TEST(LiteralTerm, HitsAreEveryPlaceTheBytesStandInMemoryAndInAStream) {
  static const std::string TextPieces[] = {"*", "?", "/", "a", "A", "b", "*/", "/*", " ", "\n", "\\", "?*", "_", "é"};
  static const std::string TermPieces[] = {"*", "?", "/", "a", "A", "b", " ", "\\"};
  std::mt19937 Random(2027);
  auto Pick = [&Random](size_t N) { return static_cast<size_t>(Random() % N); };
  int WithHits = 0;
  for (int Round = 0; Round < 3000; ++Round) {
    std::string Text, Term;
    for (size_t I = Pick(40); I > 0; --I) Text += TextPieces[Pick(std::size(TextPieces))];
    for (size_t I = 1 + Pick(4); I > 0; --I) Term += TermPieces[Pick(std::size(TermPieces))];
    if (Term.find_first_of("*?") == std::string::npos) Term += Pick(2) ? "*" : "?";
    const bool MatchCase = Pick(2) == 0, WholeWords = Pick(3) == 0;
    if (!MatchCase)
      for (char& C : Term) C = Upper(C);
    TSegment Code;
    Code.AddCodes({QVX_OP_LITERAL, Term});
    const std::vector<int64_t> Expected = ReferenceHits(Text, Term, MatchCase, WholeWords);
    WithHits += !Expected.empty();
    const std::string Shown = ::testing::PrintToString(Term) + " in " + ::testing::PrintToString(Text);

    TQVXRefineExecuter Memory;
    Memory.MatchCase = MatchCase;
    Memory.WholeWordsOnly = WholeWords;
    ASSERT_EQ(Memory.ExecuteCode(Code, Text), !Expected.empty()) << Shown;
    ASSERT_EQ(Positions(Memory.Detail), Expected) << Shown;
    ASSERT_TRUE(Memory.Detail[0].Literal && !Memory.Detail[0].Wildcard()) << Shown;
    for (const TQVXRefineDetailPositionItem& P : Memory.Detail[0].Positions) {
      EXPECT_EQ(P.MatchText, "") << Shown;
      EXPECT_EQ(P.Length, static_cast<int64_t>(Term.size())) << Shown;
    }

    TByteStream Bytes(Text);
    TQVXRefineExecuter Streamed;
    Streamed.MatchCase = MatchCase;
    Streamed.WholeWordsOnly = WholeWords;
    ASSERT_EQ(Streamed.ExecuteCodeByStream(Code, Bytes), !Expected.empty()) << Shown;
    ASSERT_EQ(Positions(Streamed.Detail), Expected) << Shown;

    // NEAR of two literal terms, on the path that walks both side by side
    // with DecideOnly, and on the one that joins every pair.
    TSegment Near;
    Near.AddCodes({QVX_OP_LITERAL, Term, QVX_OP_LITERAL, Term, QVX_OP_NEAR});
    TQVXRefineExecuter Full, Decide;
    Full.MatchCase = Decide.MatchCase = MatchCase;
    Full.WholeWordsOnly = Decide.WholeWordsOnly = WholeWords;
    Decide.DecideOnly = true;
    EXPECT_EQ(Full.ExecuteCode(Near, Text), !Expected.empty()) << Shown;
    EXPECT_EQ(Decide.ExecuteCode(Near, Text), !Expected.empty()) << Shown;
  }
  EXPECT_GT(WithHits, 300);
}

// The compiler writes a literal only where it differs from the plain term:
// "a\*b" is LITERAL, "a*b" is TERM, and a phrase escaping nothing but a
// quote is TERM too, so code compiled from text without an escaped wildcard
// is what it always was.
TEST(LiteralTerm, TheCompilerMarksOnlyEscapedWildcards) {
  struct Case {
    const char* Expression;
    std::vector<TCodeValue> Code;
  } Cases[] = {
      {R"("a\*b")", {QVX_OP_LITERAL, std::string("a*b")}},
      {R"(a*b)", {QVX_OP_TERM, std::string("a*b")}},
      {R"("say \"hi\"")", {QVX_OP_TERM, std::string("say \"hi\"")}},
      {R"("\?" NEAR x)", {QVX_OP_LITERAL, std::string("?"), QVX_OP_TERM, std::string("x"), QVX_OP_NEAR}},
  };
  for (const Case& C : Cases) {
    TSegment Code;
    ASSERT_TRUE(CompileSearchExpression(C.Expression, Code, nullptr)) << C.Expression;
    std::vector<TCodeValue> Got;
    for (int32_t I = 0; I < Code.Count(); ++I) Got.push_back(Code.GetCode(I));
    EXPECT_EQ(Got, C.Code) << C.Expression;
  }
  // The same text, literal and not: only the wildcard finds "AXB".
  for (const auto& [Expression, First] : {std::pair{R"("a\*b")", 17}, std::pair{"a*b", 4}}) {
    TSegment Code;
    ASSERT_TRUE(CompileSearchExpression(Expression, Code, nullptr));
    TQVXRefineExecuter E;
    E.MatchCase = false;
    EXPECT_TRUE(E.ExecuteCode(Code, "the AXB here, no a*b")) << Expression;
    ASSERT_FALSE(E.Detail[0].Positions.empty()) << Expression;
    EXPECT_EQ(E.Detail[0].Positions[0].Position, First) << Expression;
  }
}

// A code segment saved before literal terms existed, as its bytes: the
// filer's list of 0 "CAT*" 0 "A?C" 3 0 "DOG" 4 2, that is CAT* NEAR "a?c"
// OR NOT dog upper-cased. It loads as those values and its wildcards are
// wildcards still.
TEST(LiteralTerm, ASegmentSavedBeforeLoadsAndRunsAsBefore) {
  const unsigned char Saved[] = {1,   2, 0, 6, 4, 'C', 'A', 'T', '*', 2,   0, 6, 3, 'A', '?',
                                 'C', 2, 3, 2, 0, 6,   3,   'D', 'O', 'G', 2, 4, 2, 2,   0};
  TMemoryStream In;
  In.WriteBuffer(Saved, sizeof Saved);
  In.SetPosition(0);
  TReader Reader(In);
  TSegment Code;
  ASSERT_TRUE(Code.Load(Reader));
  const std::vector<TCodeValue> Expected = {QVX_OP_TERM,        std::string("CAT*"), QVX_OP_TERM,
                                            std::string("A?C"), QVX_OP_NEAR,         QVX_OP_TERM,
                                            std::string("DOG"), QVX_OP_NOT,          QVX_OP_OR};
  ASSERT_EQ(Code.Count(), static_cast<int32_t>(Expected.size()));
  for (int32_t I = 0; I < Code.Count(); ++I) EXPECT_EQ(Code.GetCode(I), Expected[static_cast<size_t>(I)]) << I;

  TQVXRefineExecuter E;
  E.MatchCase = false;
  EXPECT_TRUE(E.ExecuteCode(Code, "the cats ate an abc with a dog"));
  ASSERT_EQ(E.Detail.size(), 3u);
  EXPECT_FALSE(E.Detail[0].Literal);
  ASSERT_FALSE(E.Detail[0].Positions.empty());
  EXPECT_EQ(E.Detail[0].Positions[0].MatchText, "cat");  // the shortest match, as wildcards give it
  ASSERT_EQ(E.Detail[1].Positions.size(), 1u);
  EXPECT_EQ(E.Detail[1].Positions[0].MatchText, "abc");
  // Saved again, it is the same bytes.
  TMemoryStream Out;
  TWriter Writer(Out);
  ASSERT_TRUE(Code.Save(Writer));
  EXPECT_EQ(Out.DataString(), std::string(reinterpret_cast<const char*>(Saved), sizeof Saved));
}

}  // namespace
