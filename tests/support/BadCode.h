// Code no compiler gives, one case for each way the check of
// runtime/CodeFold.h refuses it: the users of the fold (the executor, the
// term counter, the some-line expression, the trigram prefilter, the
// builder's tree) are each run on every case and must raise the check's
// ECodeError with the check's message.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <qvx/runtime/CodeFold.h>
#include <qvx/runtime/CodeValue.h>
#include <qvx/runtime/Segment.h>

namespace qvx::testing {

struct TBadCode {
  const char* Name;
  std::vector<TCodeValue> Values;
  int32_t Position;     // where the check finds the fault
  const char* Message;  // the whole message of its ECodeError
};

inline const std::vector<TBadCode>& BadCodes() {
  static const std::vector<TBadCode> Cases = {
      {"term cut off after its opcode",
       {QVX_OP_TERM, "a", QVX_OP_TERM},
       2,
       "Bad search code at position 2: TERM at the end of the code, without its text"},
      {"term followed by a number",
       {QVX_OP_TERM, 7},
       1,
       "Bad search code at position 1: TERM followed by an integer instead of its text"},
      {"term followed by an empty value",
       {QVX_OP_TERM, TCodeValue()},
       1,
       "Bad search code at position 1: TERM followed by an empty value instead of its text"},
      {"AND without operands", {QVX_OP_AND}, 0, "Bad search code at position 0: AND needs two operands, finds none"},
      {"OR with one operand",
       {QVX_OP_TERM, "a", QVX_OP_OR},
       2,
       "Bad search code at position 2: OR needs two operands, finds one"},
      {"NEAR after a NOT of one term",
       {QVX_OP_TERM, "a", QVX_OP_NOT, QVX_OP_NEAR},
       3,
       "Bad search code at position 3: NEAR needs two operands, finds one"},
      {"NOT without an operand",
       {QVX_OP_NOT, QVX_OP_TERM, "a"},
       0,
       "Bad search code at position 0: NOT needs an operand, finds none"},
      {"two values left",
       {QVX_OP_TERM, "a", QVX_OP_TERM, "b"},
       4,
       "Bad search code at position 4: the code leaves 2 values instead of one"},
      {"a literal without its text",
       {QVX_OP_TERM, "a", QVX_OP_LITERAL, 1},
       3,
       "Bad search code at position 3: LITERAL followed by an integer instead of its text"},
      {"unknown opcode",
       {QVX_OP_TERM, "a", 9, QVX_OP_TERM, "b", QVX_OP_NEAR},
       2,
       "Bad search code at position 2: unknown opcode 9"},
      {"the marker of call parameters",
       {QVX_PARAM_MARKER},
       0,
       "Bad search code at position 0: unknown opcode -2147483648"},
      {"text where an opcode belongs",
       {"x", QVX_OP_TERM, "a"},
       0,
       "Bad search code at position 0: a string where an opcode belongs"},
      {"a float opcode",
       {QVX_OP_TERM, "a", QVX_OP_TERM, "b", 1.0},
       4,
       "Bad search code at position 4: a float where an opcode belongs"},
      {"an empty value as opcode",
       {TCodeValue(), QVX_OP_TERM, "a"},
       0,
       "Bad search code at position 0: an empty value where an opcode belongs"},
      {"a position list",
       {QVX_OP_TERM, "a", TPositionList{1}},
       2,
       "Bad search code at position 2: a position list where an opcode belongs"},
  };
  return Cases;
}

// The case's values as a segment.
class TBadSegment : public TSegment {
public:
  explicit TBadSegment(const TBadCode& Case) {
    for (const TCodeValue& V : Case.Values) AddCode(V);
  }
};

// What Use(Code) raised: the message of its ECodeError, "accepted" when it
// raised nothing, "another error: ..." for any other exception.
template <class F>
std::string RefusalOf(F&& Use) {
  try {
    Use();
  } catch (const ECodeError& E) {
    return E.what();
  } catch (const std::exception& E) {
    return std::string("another error: ") + E.what();
  }
  return "accepted";
}

}  // namespace qvx::testing
