#include <qvx/language/CountedTerms.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/language/ExpressionCompiler.h>

#include "support/BadCode.h"

namespace qvx {
namespace {

// Which terms count, read from the compiled code: those under an odd
// number of NOTs do not.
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
}

// Bad code is refused with the fold's error, not counted as some expression.
TEST(CountedTermsTest, BadCodeIsRefusedWithTheFoldsError) {
  for (const qvx::testing::TBadCode& Case : qvx::testing::BadCodes()) {
    const qvx::testing::TBadSegment Code(Case);
    EXPECT_EQ(qvx::testing::RefusalOf([&] { QVXKTCountedTerms(Code); }), Case.Message) << Case.Name;
  }
}

}  // namespace
}  // namespace qvx
