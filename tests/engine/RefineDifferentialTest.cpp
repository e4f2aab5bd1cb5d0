// The string searches of TQVXRefine skip the upper-cased copy of the text
// where the copy could not change an answer. Here they are run beside the
// plain definition (compile, upper-case the text with QVXKTWUpperCase, run a
// fresh executor over the copy) on many generated texts and expressions, in
// the C locale (where the copy is skipped) and in a Latin-1 one (where it is
// not), and every answer and detail list must agree.
#include <qvx/engine/QVXRefineUnit.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/engine/Qvxstrsupp.h>

#include "RefineTestSupport.h"

namespace qvx {
namespace {

struct Generated {
  std::string Text, Template;
  int32_t NearestLength;
  bool WholeWordsOnly;
};

Generated Generate(std::mt19937& Random) {
  // Few symbols, so that terms hit often, in both letter cases, beside
  // separators, a NUL and a national letter in both cases.
  static const std::string Alphabet = std::string("aAbB  ..-") + '\0' + "\xe9\xc9";
  static const std::vector<std::string> Terms = {"a",    "b",     "ab",    "BA", "aB", "\"a b\"", "'B.a'",
                                                 "\xe9", "a\xe9", "b\xc9", "a*", "?b", "*",       "b?a"};
  static const std::vector<std::string> Operators = {" AND ", " OR ", " NEAR ", " - ", " + ", " | "};
  auto Pick = [&Random](size_t N) { return std::uniform_int_distribution<size_t>(0, N - 1)(Random); };

  Generated G;
  const size_t Length = Pick(48);
  for (size_t I = 0; I < Length; ++I) G.Text += Alphabet[Pick(Alphabet.size())];
  const size_t Count = 1 + Pick(3);
  for (size_t I = 0; I < Count; ++I) {
    if (I > 0) G.Template += Operators[Pick(Operators.size())];
    if (Pick(5) == 0) G.Template += "NOT ";
    G.Template += Terms[Pick(Terms.size())];
  }
  G.NearestLength = static_cast<int32_t>(Pick(12));
  G.WholeWordsOnly = Pick(2) == 0;
  return G;
}

// The search as defined: the template compiled (under a single-byte model
// upper-cased when match case is off, as is the text), a fresh executor
// over the result.
bool Reference(const Generated& G, bool MatchCase, const std::string& Model, TQVXRefineDetail& Detail) {
  TQVXRefine Compiler(nullptr);
  Compiler.SetMatchCase(MatchCase);
  Compiler.SetTextModel(Model);
  Compiler.ParseTemplate(G.Template);
  if (Compiler.Code()->Count() == 0) return false;
  TQVXRefineExecuter Executer;
  Executer.NearestLength = G.NearestLength;
  Executer.WholeWordsOnly = G.WholeWordsOnly;
  Executer.MatchCase = MatchCase;
  Executer.TextKind = QVXKTTextKindOf(Model);
  const bool Upper = !MatchCase && Executer.TextKind == TQVXKTTextKind::SingleByte;
  bool Result = Executer.ExecuteCode(*Compiler.Code(), Upper ? QVXKTWUpperCase(G.Text) : G.Text);
  Detail = Executer.Detail;
  return Result;
}

void CompareOnGeneratedInputs(unsigned Seed, const std::string& Model) {
  std::mt19937 Random(Seed);
  for (int Round = 0; Round < 3000; ++Round) {
    const Generated G = Generate(Random);
    for (bool MatchCase : {false, true}) {
      TQVXRefine Refine(nullptr);
      Refine.SetTextModel(Model);
      Refine.SetTemplate(G.Template);
      Refine.SetMatchCase(MatchCase);
      Refine.SetNearestLength(G.NearestLength);
      Refine.SetWholeWordsOnly(G.WholeWordsOnly);
      TQVXRefineDetail Expected, Actual;
      const bool ExpectedResult = Reference(G, MatchCase, Model, Expected);
      ASSERT_EQ(Refine.SearchTemplateEx(G.Text, Actual), ExpectedResult)
          << "template [" << G.Template << "] text [" << G.Text << "] match case " << MatchCase;
      ASSERT_EQ(Actual, Expected) << "template [" << G.Template << "] text [" << G.Text << "]";
      ASSERT_EQ(Refine.SearchTemplate(G.Text), ExpectedResult);
    }
  }
}

TEST(RefineDifferentialTest, StringSearchesAgreeWithTheDefinitionInTheCLocale) {
  CompareOnGeneratedInputs(20240601, "Latin-1");
  CompareOnGeneratedInputs(20240603, "UTF-8");
}

TEST(RefineDifferentialTest, StringSearchesAgreeWithTheDefinitionInALatin1Locale) {
  testing::Latin1Locale Locale;
  if (!Locale.Active()) GTEST_SKIP() << "no Latin-1 locale available";
  CompareOnGeneratedInputs(20240602, "Latin-1");
}

}  // namespace
}  // namespace qvx
