// How qvxgrep reports a search expression that does not compile: a line
// saying where it failed, by line and column of the expression as typed,
// and what was expected there (QVXKTLocateSyntaxError,
// language/SyntaxErrorPlace.h; the parser's own message line when there is
// no more to say, for a token too long), then the line of the expression
// with a caret under the failing token, and at most one hint, the most
// specific that applies:
// - regular-expression syntax (.*, ^x, [abc], \w, (x)?, x{2}, a|b) outside
//   a /.../ term: a regex is one only with -E or between slashes, * is any
//   run of characters in a word;
// - a keyword where a term was due (not, and alone): it is read as the
//   operator, and quoted it is searched as a word;
// - two terms side by side (foo bar): quoted they are a phrase, joined with
//   AND both are searched;
// - punctuation inside what looks like a piece of code (dev->ops,
//   kfree(ptr), x!=y, #include, -ENOMEM): such text is searched as written
//   when it is quoted, or with -F.
// The hints show the expression rewritten, as one shell word.
//
// Under UTF-8 the line is shown by characters: an invalid byte as \xHH (so
// that the terminal is handed valid UTF-8), and the caret stands under the
// character the place names, one blank for each character before it, two for
// an East Asian wide one, four for an escaped byte, none for a combining
// mark, a tab for a tab. Under single-byte text the line is shown as its
// bytes, the caret counted as it always was.
#pragma once

#include <string>

#include <qvx/platform/TextModel.h>

namespace qvxgrep {

// The lines for standard error, each ending in a line feed. Message is the
// parser's line ExpressionProblem gave for Expression, compiled under Kind.
std::string ReportSyntaxError(const std::string& Expression, const std::string& Message,
                              qvx::TQVXKTTextKind Kind = qvx::TQVXKTTextKind::Utf8);

// The first piece of regular-expression syntax in Expression ("^", ".*",
// "[mz]", "(or)?"), empty when there is none.
std::string RegularExpressionSyntax(const std::string& Expression);

// A warning (without the program name) for an expression that compiles but
// holds regular-expression syntax, and so silently searches for other text
// than a grep user meant (kmalloc.*GFP_ATOMIC: a dot, then any run of
// characters in the word); empty when there is none or it does not compile.
std::string RegularExpressionWarning(const std::string& Expression,
                                     qvx::TQVXKTTextKind Kind = qvx::TQVXKTTextKind::Utf8);

}  // namespace qvxgrep
