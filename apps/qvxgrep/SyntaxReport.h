// How qvxgrep reports a search expression that does not compile: the
// parser's own message line as it is, then the line of the expression
// where it failed with a caret under the failing token
// (QVXKTLocateSyntaxError, language/SyntaxErrorPlace.h), and, when that
// token is punctuation inside what looks like a piece of code (dev->ops,
// kfree(ptr), x!=y, #include, -ENOMEM), a hint: such text is searched as
// written when it is quoted, or with -F.
#pragma once

#include <string>

namespace qvxgrep {

// The lines for standard error, each ending in a line feed. Message is the
// parser's line ExpressionProblem gave for Expression.
std::string ReportSyntaxError(const std::string& Expression, const std::string& Message);

}  // namespace qvxgrep
