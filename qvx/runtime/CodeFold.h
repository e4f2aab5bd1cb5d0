// The one reading of compiled search code (postfix, runtime/Segment.h):
// QVXKTCheckCode says whether a segment is well formed, and QVXKTFoldCode
// folds a well-formed segment bottom-up with a visitor. Every interpreter of
// the code but the executor's hot loop is such a visitor (the term counter,
// the some-line expression, the trigram prefilter, the builder's tree, the
// executor's plan of early stops); the executor checks each code it runs
// here before its loop reads it.
//
// Well formed means: every value where an opcode belongs is an integer
// opcode (TERM, LITERAL, REGEX, PERL_REGEX, AND, OR, NEAR, NOT), every term's
// opcode is followed by a string
// (its text, which may be empty), every AND, OR and NEAR finds two operands
// and every NOT one, and the code leaves exactly one value. The empty
// segment is well formed too: it holds no expression (what a failed compile
// leaves), and its fold has no value.
//
// One policy for bad code, wherever it is read: it is refused before any of
// it is used, with ECodeError naming the first fault and its code index.
// Nothing answers for bad code as if it were some expression.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <qvx/platform/Exceptions.h>
#include <qvx/runtime/CodeValue.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

// Code that is not well formed. The message says where and what:
// "Bad search code at position 3: AND needs two operands, finds one".
// Position is the 0-based code index of the fault (Count() for a fault of
// the whole, such as values left over).
class ECodeError : public Exception {
public:
  ECodeError(int32_t Position, const std::string& What);
  int32_t Position() const { return FPosition; }

private:
  int32_t FPosition;
};

// Raises ECodeError unless Code is well formed. One pass, nothing allocated.
void QVXKTCheckCode(const TSegment& Code);

// Checks Code and folds it: Visitor.Term(At, Text, Kind) gives the value
// of the term whose opcode is at code index At (Kind: plain, a LITERAL,
// whose * and ? stand for themselves, or a regular expression; every visitor says what
// that means to it), Visitor.Binary(At, Opcode, Left,
// Right) that of the AND, OR or NEAR at At, Visitor.Not(At, Operand) that of
// the NOT at At. Operands are handed over by value, in code order, each
// folded before the operator that takes it. Answers the value of the whole,
// or none for the empty segment.
template <class TVisitor>
auto QVXKTFoldCode(const TSegment& Code, TVisitor&& Visitor)
    -> std::optional<decltype(Visitor.Term(int32_t{}, std::declval<const std::string&>(), TQVXKTTermKind{}))> {
  using TValue = decltype(Visitor.Term(int32_t{}, std::declval<const std::string&>(), TQVXKTTermKind{}));
  QVXKTCheckCode(Code);
  if (Code.Count() == 0) return std::nullopt;
  std::vector<TValue> Stack;
  for (int32_t At = 0; At < Code.Count(); ++At) {
    const int32_t Opcode = std::get<int32_t>(*Code.CodeAt(At));
    if (QVXKTIsTermOpcode(Opcode)) {
      Stack.push_back(Visitor.Term(At, std::get<std::string>(*Code.CodeAt(At + 1)), QVXKTTermKindOf(Opcode)));
      ++At;
    } else if (Opcode == QVX_OP_NOT) {
      Stack.back() = Visitor.Not(At, std::move(Stack.back()));
    } else {
      TValue Right = std::move(Stack.back());
      Stack.pop_back();
      Stack.back() = Visitor.Binary(At, Opcode, std::move(Stack.back()), std::move(Right));
    }
  }
  return std::move(Stack.back());
}

}  // namespace qvx
