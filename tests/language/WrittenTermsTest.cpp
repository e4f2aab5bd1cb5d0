#include <qvx/language/WrittenTerms.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/language/CountedTerms.h>

namespace qvx {
namespace {

TEST(WrittenTermsTest, ListsWordsAndPhrasesAsTypedInCodeOrder) {
  const struct {
    std::string Text;
    std::vector<std::string> Terms;
  } Cases[] = {
      {"", {}},
      {"Foo", {"Foo"}},
      {"Foo AND \"bar Baz\" OR NOT 'q\"x' NEAR a*", {"Foo", "bar Baz", "q\"x", "a*"}},
      {"(x - y) | z + 'and'", {"x", "y", "z", "and"}},
      {"not Near or", {}},  // keywords only: not an expression, and no terms
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(QVXKTWrittenTerms(C.Text), C.Terms) << C.Text;
    // As many as the compiled code holds, when it compiles.
    TQVXRefine Refine(nullptr);
    if (Refine.ParseTemplate(C.Text)) {
      EXPECT_EQ(QVXKTCountedTerms(*Refine.Code()).size(), C.Terms.size()) << C.Text;
    }
  }
}

TEST(WrittenTermsTest, TheAnyTermExpressionReadsBackAsTheTerms) {
  const std::vector<std::string> Terms = {"Foo", "and", "a b", "it's", "\"q\"", "x*"};
  const std::string Any = QVXKTAnyTermExpression(Terms);
  EXPECT_EQ(QVXKTWrittenTerms(Any), Terms) << Any;
  TQVXRefine Refine(nullptr);
  Refine.SetMatchCase(true);
  Refine.SetTemplate(Any);
  EXPECT_TRUE(Refine.SearchTemplate("say it's so"));
  EXPECT_FALSE(Refine.SearchTemplate("foo"));
  // A term no text can hold leaves nothing to write.
  EXPECT_EQ(QVXKTAnyTermExpression({"a", "both \" and '"}), "");
  EXPECT_EQ(QVXKTAnyTermExpression({}), "");
}

}  // namespace
}  // namespace qvx
