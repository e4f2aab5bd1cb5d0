// Compiled search code read as a question of which terms occur: without
// NEAR, the only operator that asks where hits lie, an expression's answer
// over a text depends on nothing but which of its terms occur in it at all
// (AND holds where both sides hold, OR where either does, NOT where its
// operand does not). A reader that takes a text in one pass (a pipe, say:
// qvx/lines/LineScan.h tells which terms occurred) decides the expression
// from that alone, at the end of the text.
//
// Code that is not well formed raises ECodeError (runtime/CodeFold.h).
#pragma once

#include <vector>

#include <qvx/runtime/Segment.h>

namespace qvx {

// Whether Code's answer is decided by which terms occur: it holds no NEAR.
// The empty code is not (it holds no expression).
bool QVXKTPresenceDecides(const TSegment& Code);

// Whether every term of Code stands in an OR of terms only, so that the
// first hit of any term makes it hold: a one-term expression, or "a OR b".
bool QVXKTAnyTermDecides(const TSegment& Code);

// Code's answer over a text in which exactly the terms Present flags occur
// (one flag per term, in code order). Code must be decided by presence.
bool QVXKTPresenceAnswer(const TSegment& Code, const std::vector<bool>& Present);

}  // namespace qvx
