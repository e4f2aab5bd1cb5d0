// How qvxgrep reports a search expression that does not compile: the
// parser's own message line as it is, then the line of the expression
// where it failed with a caret under the failing token
// (QVXKTLocateSyntaxError, language/SyntaxErrorPlace.h), and, when that
// token is punctuation inside what looks like a piece of code (dev->ops,
// kfree(ptr), x!=y, #include, -ENOMEM), a hint: such text is searched as
// written when it is quoted, or with -F.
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

}  // namespace qvxgrep
