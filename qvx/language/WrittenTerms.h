// The terms of a search expression as its author wrote them: each word and
// each phrase's text, in the letter case typed, in the order of the
// expression. That is also the order of the terms in its compiled code
// (operands come before operators, left to right), so item I names the
// code's term I, which the search itself holds upper-cased unless case
// matters. A program that shows which term a hit belongs to shows these.
//
// QVXKTAnyTermExpression writes the expression that holds wherever any of
// the terms has a hit: each term quoted as the scanner reads it back
// (QVXKTQuoteTerm, in the form every kind reads alike), joined by OR. It answers empty when a term cannot be
// written or there is none.
#pragma once

#include <string>
#include <vector>

#include <qvx/platform/TextModel.h>

namespace qvx {

// The terms of Text as the scanner of Kind reads them, keywords and
// punctuation left out. A text the scanner cannot read to its end (a token
// too long) gives the terms before that point.
std::vector<std::string> QVXKTWrittenTerms(const std::string& Text, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);

std::string QVXKTAnyTermExpression(const std::vector<std::string>& Terms);

// The same for the terms of the expression Text, each of the kind it was
// written as: a literal term stays literal (its * and ? escaped).
std::string QVXKTAnyTermExpressionOf(const std::string& Text, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);

}  // namespace qvx
