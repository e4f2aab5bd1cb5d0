#include <qvx/language/CountedTerms.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/language/ExpressionCompiler.h>

namespace qvx {
namespace {

// Which terms count, read from the compiled code: those under an odd
// number of NOTs do not; code that is not well formed counts every term.
TEST(CountedTermsTest, TermsUnderNotDoNotCount) {
  struct Case {
    const char* Expression;
    std::vector<bool> Counted;
  };
  const Case Cases[] = {
      {"a", {true}},
      {"a AND NOT b", {true, false}},
      {"a - (b OR c)", {true, false, false}},
      {"NOT (a AND NOT b) OR c", {false, true, true}},
      {"NOT NOT a", {true}},
      {"a NEAR b OR NOT c", {true, true, false}},
      {"", {}},
  };
  for (const Case& C : Cases) {
    TSegment Code;
    ASSERT_TRUE(CompileSearchExpression(C.Expression, Code, nullptr)) << C.Expression;
    EXPECT_EQ(QVXKTCountedTerms(Code), C.Counted) << C.Expression;
  }
  TSegment Short;
  Short.AddCodes({QVX_OP_TERM, "a", QVX_OP_NOT, QVX_OP_AND});
  EXPECT_EQ(QVXKTCountedTerms(Short), std::vector<bool>{true});
}

}  // namespace
}  // namespace qvx
