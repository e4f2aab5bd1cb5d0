// What a text must satisfy as a whole when one of its lines satisfies a
// search expression on its own: the expression with every part under NOT
// taken as holding. A line's hits are hits of the whole text, so AND, OR
// and NEAR of what holds on the line hold on the text; what NOT keeps out
// of the line may be anywhere else in the text. A search that looks for
// the lines satisfying an expression need only read the texts satisfying
// this one, which a file search finds as fast as any other expression.
//
// Answers expression text (the terms quoted with QVXKTQuoteTerm, every
// operation in parentheses), or empty when every text may hold such a line
// (an expression whose every term stands under NOT), when Code is empty, or
// when a term has no quoted form. Code that is not well formed raises
// ECodeError (runtime/CodeFold.h).
#pragma once

#include <string>

#include <qvx/runtime/Segment.h>

namespace qvx {

std::string QVXKTSomeLineExpression(const TSegment& Code);

}  // namespace qvx
