#include "SyntaxReport.h"

#include <string>

#include <gtest/gtest.h>

namespace qvxgrep {
namespace {

// The parser's line, the failing line with a caret under the token the
// parser stopped at, and for punctuation inside a piece of code a hint.
TEST(SyntaxReportTest, CaretAndHint) {
  struct Case {
    const char* Expression;
    const char* Lines;  // what follows the parser's line, hint excluded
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
      {"say \"it's\" 'x\"y'z)", "  say \"it's\" 'x\"y'z)\n  ", ""},
      // Where no token is to blame, or the token is a word or a keyword: no hint.
      {"a AND", "  a AND\n       ^\n", ""},
      {"cat dog", "  cat dog\n      ^\n", ""},
      {"AND a", "  AND a\n  ^\n", ""},
      {"(a OR b", "  (a OR b\n         ^\n", ""},
      // The line of a longer expression that holds the failure, tabs kept
      // and UTF-8 counted by character, so that the caret stands under it.
      {"a OR\n\tb c", "  \tb c\n  \t  ^\n", ""},
      // Single-byte text reads bytes: the second byte of a UTF-8 letter is
      // no word character there.
      {"a OR caf\xc3\xa9", "  a OR caf\xc3\xa9\n          ^\n", "'\xc3\xa9' in caf\xc3\xa9", SingleByte},
      {"x!=y", "  x!=y\n   ^\n", "'!' in x!=y", SingleByte},
      // UTF-8 text is counted by characters: the caret stands under the
      // character, whatever the bytes before it.
      {"größe AND", "  größe AND\n           ^\n", ""},
      {"ФАЙЛ файл", "  ФАЙЛ файл\n       ^\n", ""},
      {"größe->x", "  größe->x\n        ^\n", "'>' in größe->x"},
      {"a OR\n\tüber ü", "  \tüber ü\n  \t     ^\n", ""},
      // East Asian wide characters take two cells, combining marks none.
      {"日本 語", "  日本 語\n       ^\n", ""},
      {"e\xCC\x81t\xC3\xA9 (", "  e\xCC\x81t\xC3\xA9 (\n      ^\n", ""},
      // An invalid byte is shown escaped, its escape's width before the caret.
      {"a\xFF b", "  a\\xFF b\n        ^\n", ""},
      {"\xC3 \xC3", "  \\xC3 \\xC3\n       ^\n", ""},
  };
  for (const Case& C : Cases) {
    const std::string Report = ReportSyntaxError(C.Expression, "syntax error at line 1", C.Kind);
    const std::string Head = "syntax error at line 1\n" + std::string(C.Lines);
    EXPECT_EQ(Report.substr(0, Head.size()), Head) << C.Expression;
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

}  // namespace
}  // namespace qvxgrep
