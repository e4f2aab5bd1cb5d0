#include "SyntaxReport.h"

#include <string>

#include <gtest/gtest.h>

namespace qvxgrep {
namespace {

// The first line, the failing line with a caret under the token the parser
// stopped at, and the hint that applies: punctuation inside a piece of code,
// a keyword alone, two terms side by side.
TEST(SyntaxReportTest, CaretAndHint) {
  struct Case {
    const char* Expression;
    const char* Lines;  // what follows the first line, hint excluded
    const char* Hint;   // "" for none
    qvx::TQVXKTTextKind Kind = qvx::TQVXKTTextKind::Utf8;
  };
  constexpr auto SingleByte = qvx::TQVXKTTextKind::SingleByte;
  const Case Cases[] = {
      {"dev->ops", "  dev->ops\n      ^\n",
       "'>' in dev->ops is read as an operator or a separate term; to search for "
       "dev->ops as written, quote it (\"dev->ops\") or use -F\n"},
      {"kfree(ptr)", "  kfree(ptr)\n       ^\n", "'(' in kfree(ptr)"},
      {"a AND x!=y", "  a AND x!=y\n         ^\n", "'!' in x!=y"},
      {"#include <stdio.h>", "  #include <stdio.h>\n  ^\n", "to search for #include as written"},
      {"-ENOMEM", "  -ENOMEM\n  ^\n", "quote it (\"-ENOMEM\") or use -F -e\n"},
      {"say \"it's\" 'x\"y'z)", "  say \"it's\" 'x\"y'z)\n  ",
       "join them with AND to search for both, say AND \"it's\""},
      // An expression cut short, or a parenthesis left open: no hint.
      {"a AND", "  a AND\n       ^\n", ""},
      {"(a OR b", "  (a OR b\n         ^\n", ""},
      // Two terms side by side: a phrase, or both words.
      {"cat dog", "  cat dog\n      ^\n",
       "two terms side by side need an operator between them; quote them to search the phrase, '\"cat dog\"', or "
       "join them with AND to search for both, 'cat AND dog'\n"},
      {"a OR \"x y\" z", "  a OR \"x y\" z\n             ^\n",
       "join them with AND to search for both, 'a OR \"x y\" AND z'"},
      // A keyword alone, or opening the expression, is the operator.
      {"not", "  not\n     ^\n", "not is read as the operator NOT; to search for the word, quote it: '\"not\"'\n"},
      {"AND a", "  AND a\n  ^\n", "quote it: '\"AND\" a'"},
      {"(near)", "  (near)\n   ^\n", "quote it: '(\"near\")'"},
      // Regular-expression syntax outside slashes: a regex only with -E or as /.../.
      {"^#include", "  ^#include\n  ^\n",
       "'^' is regular-expression syntax, a regular expression only with -E or between slashes (/.../)"},
      {"k[mz]alloc", "  k[mz]alloc\n   ^\n", "'[mz]' is regular-expression syntax"},
      {"err(or)?", "  err(or)?\n     ^\n", "'(or)?' is regular-expression syntax"},
      {"\\bword\\b", "  \\bword\\b\n  ^\n", "'\\b' is regular-expression syntax"},
      {"ab{2}", "  ab{2}\n    ^\n", "'{2}' is regular-expression syntax"},
      // Inside a phrase it is text: the hint is the one for what failed.
      {"\"^a|b\" c", "  \"^a|b\" c\n         ^\n", "join them with AND to search for both"},
      // The line of a longer expression that holds the failure, tabs kept
      // and UTF-8 counted by character, so that the caret stands under it.
      {"a OR\n\tb c", "  \tb c\n  \t  ^\n", "'a OR\n\t\"b c\"'"},
      // Single-byte text reads bytes: the second byte of a UTF-8 letter is
      // no word character there.
      {"a OR caf\xc3\xa9", "  a OR caf\xc3\xa9\n          ^\n", "'\xc3\xa9' in caf\xc3\xa9", SingleByte},
      {"x!=y", "  x!=y\n   ^\n", "'!' in x!=y", SingleByte},
      // UTF-8 text is counted by characters: the caret stands under the
      // character, whatever the bytes before it.
      {"größe AND", "  größe AND\n           ^\n", ""},
      {"ФАЙЛ файл", "  ФАЙЛ файл\n       ^\n", "'\"ФАЙЛ файл\"'"},
      {"größe->x", "  größe->x\n        ^\n", "'>' in größe->x"},
      {"a OR\n\tüber ü", "  \tüber ü\n  \t     ^\n", "über AND ü'"},
      // East Asian wide characters take two cells, combining marks none.
      {"日本 語", "  日本 語\n       ^\n", "'日本 AND 語'"},
      {"e\xCC\x81t\xC3\xA9 (", "  e\xCC\x81t\xC3\xA9 (\n      ^\n", ""},
      // An invalid byte is shown escaped, its escape's width before the caret.
      {"a\xFF b", "  a\\xFF b\n        ^\n", "two terms side by side"},
      {"\xC3 \xC3", "  \\xC3 \\xC3\n       ^\n", "two terms side by side"},
  };
  for (const Case& C : Cases) {
    const std::string Report = ReportSyntaxError(C.Expression, "syntax error at line 1", C.Kind);
    const std::string Lines = Report.substr(Report.find('\n') + 1);
    EXPECT_EQ(Lines.substr(0, std::string(C.Lines).size()), C.Lines) << C.Expression;
    const size_t HintAt = Report.find("qvxgrep: hint: ");
    if (*C.Hint == '\0') {
      EXPECT_EQ(HintAt, std::string::npos) << C.Expression << "\n" << Report;
    } else {
      ASSERT_NE(HintAt, std::string::npos) << C.Expression << "\n" << Report;
      EXPECT_NE(Report.find(C.Hint, HintAt), std::string::npos) << C.Expression << "\n" << Report;
    }
  }
  // An expression that compiles gets the parser's line alone.
  EXPECT_EQ(ReportSyntaxError("a AND b", "syntax error at line 1"), "syntax error at line 1\n");
}

// The first line counts lines and columns as the expression is typed (the
// line feed that ends the parser's input is not the user's) and says what
// was expected there; a token too long keeps the parser's own line.
TEST(SyntaxReportTest, FirstLineSaysWhereAndWhatWasExpected) {
  const struct {
    const char* Expression;
    const char* Line;
  } Cases[] = {
      {"foo AND", "syntax error at line 1, column 8: expected a term after AND"},
      {"a OR\nb -", "syntax error at line 2, column 4: expected a term after '-'"},
      {"foo bar",
       "syntax error at line 1, column 5: expected an operator (AND, OR, NEAR or -) between two terms, "
       "before a word"},
      {"AND a", "syntax error at line 1, column 1: expected a term before AND"},
      {"a AND (b OR c", "syntax error at line 1, column 14: expected a ) to close the ( at column 7"},
      {"(a AND\n b", "syntax error at line 2, column 3: expected a ) to close the ( at line 1, column 1"},
      {"a)", "syntax error at line 1, column 2: this ) closes no ("},
      {"a \x01",
       "syntax error at line 1, column 3: expected an operator (AND, OR, NEAR or -), a ) or the end after "
       "a term, not '\\x01'"},
      {"()", "syntax error at line 1, column 2: expected a term between ( and )"},
      {"a NEAR (b)", "syntax error at line 1, column 8: expected a single word or phrase after NEAR"},
      {"a NEAR b NEAR c",
       "syntax error at line 1, column 10: expected AND, OR or - here: NEAR joins two single "
       "words or phrases"},
      {"größe,x",
       "syntax error at line 1, column 6: expected an operator (AND, OR, NEAR or -), a ) or the end after "
       "a term, not ','"},
  };
  for (const auto& C : Cases) {
    const std::string Report = ReportSyntaxError(C.Expression, "syntax error at line 2");
    EXPECT_EQ(Report.substr(0, Report.find('\n')), C.Line) << C.Expression;
  }
  const std::string Long(300, 'a');
  EXPECT_EQ(ReportSyntaxError(Long, "token too long at line 1").substr(0, 25), "token too long at line 1\n");
}

// A regular expression that compiles searches for other text, and is
// warned about; one that does not compile is the error's to explain, and
// text that only looks alike is left alone.
TEST(SyntaxReportTest, RegularExpressionsThatCompileAreWarnedAbout) {
  EXPECT_NE(RegularExpressionWarning("kmalloc.*GFP_ATOMIC")
                .find("'.*' in kmalloc.*GFP_ATOMIC is no regular "
                      "expression: outside /.../ (or without -E) this searches for a dot"),
            std::string::npos);
  // Between slashes it is one, and neither warned about nor hinted at.
  EXPECT_EQ(RegularExpressionWarning("/kmalloc.*GFP_ATOMIC/ AND x"), "");
  EXPECT_EQ(RegularExpressionSyntax("/^#include/ OR \"a.*b\""), "");
  EXPECT_EQ(RegularExpressionSyntax("/^#include/ OR k[mz]alloc"), "[mz]");
  EXPECT_NE(RegularExpressionWarning("a.+b").find("'.+'"), std::string::npos);
  EXPECT_NE(RegularExpressionWarning("x OR colou.?r").find("any one character"), std::string::npos);
  for (const char* Quiet :
       {"file.txt", "a*b", "a|b", "read-only", "^x", "k[mz]alloc", "3.14 AND x", "file.*", "(v1.?)", "a.* b"})
    EXPECT_EQ(RegularExpressionWarning(Quiet), "") << Quiet;
}

}  // namespace
}  // namespace qvxgrep
