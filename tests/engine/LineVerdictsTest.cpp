// The lines that satisfy an expression on their own, found from the hits of
// the expression that holds wherever any term does, against every line
// searched alone through the refine (support/LineVerdictsReference.h).
#include <qvx/engine/LineVerdicts.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/language/SomeLineExpression.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/language/WrittenTerms.h>
#include <qvx/platform/StreamRange.h>

#include "support/BadCode.h"
#include "support/LineVerdictsReference.h"

namespace qvx {
namespace {

// Every term's hits in Text: the detail of the expression any term satisfies.
std::vector<TQVXKTHitSpan> AnyTermHits(TQVXRefine& Options, TStream& Text) {
  TQVXRefine Any(nullptr);
  Any.SetTemplate(QVXKTAnyTermExpression(QVXKTWrittenTerms(Options.Template())));
  Any.SetMatchCase(Options.MatchCase());
  Any.SetWholeWordsOnly(Options.WholeWordsOnly());
  Any.SetNearestLength(Options.NearestLength());
  Any.SetTextModel(Options.TextModel());
  TQVXRefineDetail Detail;
  Any.SearchTemplateInStream(Text, Detail);
  std::vector<TQVXKTHitSpan> Hits;
  for (const TQVXRefineDetailItem& Item : Detail)
    for (const TQVXRefineDetailPositionItem& P : Item.Positions) Hits.push_back({P.Position, P.Length});
  return Hits;
}

TQVXKTLineVerdicts FastVerdicts(TQVXRefine& Refine, TStream& Text) {
  Refine.ParseTemplate(Refine.Template());
  const TQVXKTLineSearch Search{*Refine.Code(),         Refine.MatchCase(), Refine.WholeWordsOnly(),
                                Refine.NearestLength(), Refine.MaxHits(),   Refine.TextKind()};
  return QVXKTLineVerdicts(Search, Text, AnyTermHits(Refine, Text));
}

void ExpectAgree(TQVXRefine& Refine, const std::string& Text, TStream& Stream) {
  const std::vector<bool> Expected = ReferenceLineVerdicts(Refine, Text);
  const TQVXKTLineVerdicts V = FastVerdicts(Refine, Stream);
  ASSERT_EQ(V.Lines, static_cast<int64_t>(Expected.size())) << "[" << Refine.Template() << "] on [" << Text << "]";
  int64_t Holding = 0;
  for (size_t I = 0; I < Expected.size(); ++I) {
    ASSERT_EQ(V.Holds(static_cast<int64_t>(I) + 1), Expected[I])
        << "line " << I + 1 << " of [" << Text << "] for [" << Refine.Template() << "] match case "
        << Refine.MatchCase() << " whole words " << Refine.WholeWordsOnly() << " near " << Refine.NearestLength()
        << " model " << Refine.TextModel();
    Holding += Expected[I];
  }
  EXPECT_EQ(V.Holding(), Holding);
}

// Generated texts of a few lines and expressions over their words, with
// generated options and text model; Check sees each pair that compiles. The
// texts mix Latin-1 and UTF-8 letters, so each model meets the other's
// bytes, and the bytes are drawn one by one, so UTF-8 meets broken
// sequences too.
template <class TCheck>
void ForGeneratedSearches(unsigned Seed, int Rounds, TCheck Check) {
  std::mt19937 Random(Seed);
  auto Pick = [&Random](size_t N) { return std::uniform_int_distribution<size_t>(0, N - 1)(Random); };
  static const std::string Alphabet = "aAbB  .\n\n\r\xe9\xc3\xa4\x84kK\xe2\x84\xaa";
  static const std::vector<std::string> Terms = {"a",  "b",    "ab",      "BA",  "\"a b\"",  "'b\na'",    "a*",
                                                 "?b", "\xe9", "\"a\r\"", "b?a", "\xc3\xa4", "\xc3\x84b", "k"};
  static const std::vector<std::string> Operators = {" AND ", " OR ", " NEAR ", " - ", " + ", " | "};
  for (int Round = 0; Round < Rounds; ++Round) {
    std::string Text;
    for (size_t I = Pick(60); I > 0; --I) Text += Alphabet[Pick(Alphabet.size())];
    std::string Template;
    for (size_t I = 0, Count = 1 + Pick(3); I < Count; ++I) {
      if (I > 0) Template += Operators[Pick(Operators.size())];
      if (Pick(4) == 0) Template += "NOT ";
      Template += Terms[Pick(Terms.size())];
    }
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate(Template);
    Refine.SetMatchCase(Pick(2) == 0);
    Refine.SetWholeWordsOnly(Pick(2) == 0);
    Refine.SetNearestLength(static_cast<int32_t>(Pick(10)));
    Refine.SetTextModel(Pick(2) == 0 ? "UTF-8" : "Latin-1");
    if (!Refine.ParseTemplate(Template)) continue;  // NEAR beside NOT, say
    Check(Refine, Text);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(LineVerdictsTest, AgreesWithEachLineSearchedAlone) {
  ForGeneratedSearches(20261223, 4000, [](TQVXRefine& Refine, const std::string& Text) {
    TReadOnlyMemoryStream Memory(Text.data(), static_cast<int64_t>(Text.size()));
    ExpectAgree(Refine, Text, Memory);
    if (::testing::Test::HasFatalFailure()) return;
    // The same through a stream that is no block of memory.
    TStreamRange Range(Memory, 0, Memory.Size());
    ExpectAgree(Refine, Text, Range);
  });
}

// A text with a line that holds satisfies the expression a search for such
// lines reads the texts of.
TEST(LineVerdictsTest, TheSomeLineExpressionHoldsWhereverALineDoes) {
  ForGeneratedSearches(20261224, 4000, [](TQVXRefine& Refine, const std::string& Text) {
    const std::vector<bool> Lines = ReferenceLineVerdicts(Refine, Text);
    if (std::find(Lines.begin(), Lines.end(), true) == Lines.end()) return;
    const std::string Some = QVXKTSomeLineExpression(*Refine.Code());
    if (Some.empty()) return;  // every text is read
    TQVXRefine Whole(nullptr);
    Whole.SetTemplate(Some);
    Whole.SetMatchCase(Refine.MatchCase());
    Whole.SetWholeWordsOnly(Refine.WholeWordsOnly());
    Whole.SetNearestLength(Refine.NearestLength());
    Whole.SetTextModel(Refine.TextModel());
    TReadOnlyMemoryStream Memory(Text.data(), static_cast<int64_t>(Text.size()));
    ASSERT_TRUE(Whole.SearchTemplateInStream(Memory))
        << "[" << Some << "] from [" << Refine.Template() << "] on [" << Text << "]";
  });
}

TEST(LineVerdictsTest, TheSomeLineExpressionDropsWhatNotKeepsOut) {
  const struct {
    std::string Expression, Some;
  } Cases[] = {{"a AND NOT b", "A"},
               {"a - b", "A"},
               {"NOT a", ""},
               {"NOT a OR b", ""},
               {"(a OR b) AND c NEAR d", "((A OR B) AND C NEAR D)"},
               {"NOT (a AND b) AND 'x y'", "\"X Y\""},
               {"a*", "A*"}};
  for (const auto& C : Cases) {
    TQVXRefine Refine(nullptr);
    Refine.SetTextModel("Latin-1");
    ASSERT_TRUE(Refine.ParseTemplate(C.Expression)) << C.Expression;
    EXPECT_EQ(QVXKTSomeLineExpression(*Refine.Code()), C.Some) << C.Expression;
  }
}

// Bad code is refused with the fold's error, not written as some
// expression that every text satisfies.
TEST(LineVerdictsTest, TheSomeLineExpressionRefusesBadCode) {
  for (const qvx::testing::TBadCode& Case : qvx::testing::BadCodes()) {
    const qvx::testing::TBadSegment Code(Case);
    EXPECT_EQ(qvx::testing::RefusalOf([&] { QVXKTSomeLineExpression(Code); }), Case.Message) << Case.Name;
  }
}

// A line feed ends a line and does not begin another: "x\n" is one line, "x\ny" two, and the empty
// text has none.
TEST(LineVerdictsTest, CountsLinesAsGrepDoes) {
  const struct {
    std::string Text;
    int64_t Lines;
  } Cases[] = {{"", 0}, {"\n", 1}, {"x", 1}, {"x\n", 1}, {"x\ny", 2}, {"\n\n\n", 3}};
  for (const auto& C : Cases) {
    TQVXRefine Refine(nullptr);
    // In texts such as "\n\n\n" this term has no hits, so the lines must be counted even where no
    // hit points at them.
    Refine.SetTemplate("NOT x");
    TReadOnlyMemoryStream Stream(C.Text.data(), static_cast<int64_t>(C.Text.size()));
    const TQVXKTLineVerdicts V = FastVerdicts(Refine, Stream);
    EXPECT_EQ(V.Lines, C.Lines) << "[" << C.Text << "]";
    // Numbers on either side of 1 to Lines answer false, also when there are no lines and 0 and 1
    // are asked.
    EXPECT_FALSE(V.Holds(0));
    EXPECT_FALSE(V.Holds(C.Lines + 1));
  }
}

TEST(LineVerdictsTest, ALineLongerThanWhatIsCopiedIsSearchedThroughAView) {
  // Two lines, the first of 3 MiB with its terms at either end.
  std::string Text = "alpha" + std::string(3 << 20, '.') + "beta\nalpha\n";
  TQVXRefine Refine(nullptr);
  Refine.SetTemplate("alpha AND beta");
  TReadOnlyMemoryStream Memory(Text.data(), static_cast<int64_t>(Text.size()));
  // The range hides the memory block, so the text has to be read as from any other stream.
  TStreamRange Stream(Memory, 0, Memory.Size());
  const TQVXKTLineVerdicts V = FastVerdicts(Refine, Stream);
  EXPECT_EQ(V.Lines, 2);
  EXPECT_TRUE(V.Holds(1));
  EXPECT_FALSE(V.Holds(2));
}

}  // namespace
}  // namespace qvx
