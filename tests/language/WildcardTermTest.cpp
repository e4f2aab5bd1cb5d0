/*
 * Checks over a table that a term is a wildcard term just when it holds a star or question mark,
 * even behind a NUL byte, and not for empty, plain or non-ASCII text.
 */
#include <qvx/language/WildcardTerm.h>

#include <gtest/gtest.h>

#include <string>

using namespace qvx;

TEST(QVXKTIsWildcardTerm, AStarOrAQuestionMarkAnywhereInTheText) {
  struct Case {
    std::string Term;
    bool Wildcard;
  } Cases[] = {
      {"*", true},
      {"?", true},
      {"a*", true},
      {"*b", true},
      {"c?t", true},
      {"big ca?", true},
      {std::string("a\0*", 3), true},
      {"", false},
      {"cat", false},
      {"3.14_x", false},
      {"white house", false},
      {"\x80\xBF\xFF", false},
  };
  for (const Case& C : Cases) EXPECT_EQ(QVXKTIsWildcardTerm(C.Term), C.Wildcard) << C.Term;
}
