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
      {"größe AND \"grüne Wiese\" OR ФАЙЛ - 日本語", {"größe", "grüne Wiese", "ФАЙЛ", "日本語"}},
      {"read-only -x", {"read-only", "x"}},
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

// Single-byte text reads only 192 to 255 as word bytes beyond ASCII.
TEST(WrittenTermsTest, TheScannerReadsByTheKindGiven) {
  EXPECT_EQ(QVXKTWrittenTerms("caf\xE9 gr\xC3\xB6", TQVXKTTextKind::SingleByte),
            (std::vector<std::string>{"caf\xE9", "gr\xC3"}));
  EXPECT_EQ(QVXKTWrittenTerms("caf\xE9 gr\xC3\xB6"), (std::vector<std::string>{"caf\xE9", "gr\xC3\xB6"}));
}

// The expression is written so that either kind reads back the terms.
TEST(WrittenTermsTest, TheAnyTermExpressionReadsBackAsTheTerms) {
  const std::vector<std::string> Terms = {"Foo", "and", "a b", "it's", "\"q\"", "x*", "größe", "\xB5m"};
  const std::string Any = QVXKTAnyTermExpression(Terms);
  EXPECT_EQ(QVXKTWrittenTerms(Any), Terms) << Any;
  EXPECT_EQ(QVXKTWrittenTerms(Any, TQVXKTTextKind::SingleByte), Terms) << Any;
  TQVXRefine Refine(nullptr);
  Refine.SetMatchCase(true);
  Refine.SetTemplate(Any);
  EXPECT_TRUE(Refine.SearchTemplate("say it's so"));
  EXPECT_FALSE(Refine.SearchTemplate("foo"));
  // A term holding both marks is written with an escape; one no text can
  // hold (a zero byte) leaves nothing to write.
  EXPECT_EQ(QVXKTAnyTermExpression({"a", "both \" and '"}), "a OR \"both \\\" and '\"");
  EXPECT_EQ(QVXKTAnyTermExpression({"a", std::string("z\0", 2)}), "");
  EXPECT_EQ(QVXKTAnyTermExpression({}), "");
  // From an expression, a literal term stays one.
  EXPECT_EQ(QVXKTAnyTermExpressionOf(R"("\*/" AND NOT ("a?b" NEAR 'say \"hi\"'))"), R"("\*/" OR a?b OR 'say "hi"')");
  EXPECT_EQ(QVXKTWrittenTerms(R"("\*/" a)"), (std::vector<std::string>{"*/", "a"}));
}

}  // namespace
}  // namespace qvx
