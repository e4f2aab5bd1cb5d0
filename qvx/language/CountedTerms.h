// Which terms of compiled search code count toward a true answer: a term
// under an odd number of NOTs only keeps a file out, so its hits are no
// reason the file was found. "a AND NOT b" counts a, not b; "NOT NOT a"
// counts a. A program that shows why a file was found (its matching lines,
// its hits) shows the counted terms' hits.
#pragma once

#include <vector>

#include <qvx/runtime/Segment.h>

namespace qvx {

// One flag per term of Code, in code order (the order of the evaluation's
// detail list): true for a term whose hits count. Code that is not well
// formed raises ECodeError (runtime/CodeFold.h).
std::vector<bool> QVXKTCountedTerms(const TSegment& Code);

}  // namespace qvx
