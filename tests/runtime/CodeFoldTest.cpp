#include <qvx/runtime/CodeFold.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/BadCode.h"

namespace qvx {
namespace {

// Writes the fold as nested calls, each with the code index it was
// handed, and counts the visits.
struct TWriteOut {
  int Visits = 0;
  std::string Term(int32_t At, const std::string& Text, TQVXKTTermKind Kind) {
    ++Visits;
    const char* Mark = Kind == TQVXKTTermKind::Literal ? "L'"
                       : Kind == TQVXKTTermKind::Regex ? "R'"
                       : Kind == TQVXKTTermKind::Perl  ? "P'"
                                                       : "'";
    return Mark + Text + "'@" + std::to_string(At);
  }
  std::string Not(int32_t At, std::string Operand) {
    ++Visits;
    return "NOT@" + std::to_string(At) + "(" + Operand + ")";
  }
  std::string Binary(int32_t At, int32_t Opcode, std::string Left, std::string Right) {
    ++Visits;
    const char* Name = Opcode == QVX_OP_AND ? "AND" : Opcode == QVX_OP_OR ? "OR" : "NEAR";
    return Name + ("@" + std::to_string(At)) + "(" + Left + "," + Right + ")";
  }
};

TEST(CodeFoldTest, WellFormedCodeFoldsBottomUpInCodeOrder) {
  struct Case {
    std::vector<TCodeValue> Values;
    const char* Folded;
  };
  const Case Cases[] = {
      {{QVX_OP_TERM, "a"}, "'a'@0"},
      {{QVX_OP_TERM, ""}, "''@0"},
      {{QVX_OP_TERM, "a", QVX_OP_TERM, "b", QVX_OP_NOT, QVX_OP_AND}, "AND@5('a'@0,NOT@4('b'@2))"},
      {{QVX_OP_TERM, "a", QVX_OP_NOT, QVX_OP_NOT}, "NOT@3(NOT@2('a'@0))"},
      {{QVX_OP_TERM, "a", QVX_OP_TERM, "b", QVX_OP_TERM, "c", QVX_OP_OR, QVX_OP_NEAR},
       "NEAR@7('a'@0,OR@6('b'@2,'c'@4))"},
      // A term's text may spell an opcode: it is read as text.
      {{QVX_OP_TERM, "1", QVX_OP_TERM, "AND", QVX_OP_OR}, "OR@4('1'@0,'AND'@2)"},
      // A literal term is a term, told apart.
      {{QVX_OP_LITERAL, "a*", QVX_OP_TERM, "a*", QVX_OP_NEAR}, "NEAR@4(L'a*'@0,'a*'@2)"},
      // So are both kinds of regular expression.
      {{QVX_OP_REGEX, "a.*b", QVX_OP_PERL_REGEX, "(?<=x)y", QVX_OP_OR}, "OR@4(R'a.*b'@0,P'(?<=x)y'@2)"},
  };
  for (const Case& C : Cases) {
    TSegment Code;
    for (const TCodeValue& V : C.Values) Code.AddCode(V);
    EXPECT_NO_THROW(QVXKTCheckCode(Code)) << C.Folded;
    TWriteOut Out;
    EXPECT_EQ(QVXKTFoldCode(Code, Out), std::optional<std::string>(C.Folded));
  }
  // The empty code holds no expression: well formed, and no value.
  TSegment Empty;
  EXPECT_NO_THROW(QVXKTCheckCode(Empty));
  TWriteOut Out;
  EXPECT_EQ(QVXKTFoldCode(Empty, Out), std::nullopt);
  EXPECT_EQ(Out.Visits, 0);
}

// Each fault is named with its place, and the fold refuses the code before
// it visits any of it.
TEST(CodeFoldTest, BadCodeIsRefusedBeforeAnyVisitWithItsPlace) {
  for (const qvx::testing::TBadCode& Case : qvx::testing::BadCodes()) {
    const qvx::testing::TBadSegment Code(Case);
    try {
      QVXKTCheckCode(Code);
      ADD_FAILURE() << Case.Name << ": accepted";
    } catch (const ECodeError& E) {
      EXPECT_EQ(E.Position(), Case.Position) << Case.Name;
      EXPECT_STREQ(E.what(), Case.Message) << Case.Name;
    }
    TWriteOut Out;
    EXPECT_THROW(QVXKTFoldCode(Code, Out), ECodeError) << Case.Name;
    EXPECT_EQ(Out.Visits, 0) << Case.Name;
  }
}

}  // namespace
}  // namespace qvx
