/*
 * Folds the code into one TShape per subexpression; each public function then reads a single field
 * of the whole expression's shape.
 */
#include <qvx/language/PresenceAnswer.h>

#include <qvx/runtime/Segment.h>
#include <qvx/runtime/CodeFold.h>

namespace qvx {

namespace {

// Each value: whether it holds, whether a NEAR stands in it, and whether it
// is an OR of terms only.
struct TShape {
  bool Holds = false;
  bool Near = false;
  bool AnyTerm = true;
};

struct TPresenceFold {
  const std::vector<bool>* Present = nullptr;
  size_t Next = 0;
  TShape Term(int32_t, const std::string&, TQVXKTTermKind) {
    // Flags are taken in the order the fold meets the terms; one past the end of Present counts as
    // absent.
    const bool Holds = Present != nullptr && Next < Present->size() && (*Present)[Next];
    ++Next;
    return {Holds, false, true};
  }
  TShape Binary(int32_t, int32_t Opcode, TShape Left, TShape Right) {
    TShape Out;
    Out.Near = Left.Near || Right.Near || Opcode == QVX_OP_NEAR;
    Out.AnyTerm = Opcode == QVX_OP_OR && Left.AnyTerm && Right.AnyTerm;
    // NEAR would be answered like OR here, so Holds means something only for code that
    // QVXKTPresenceDecides accepts.
    Out.Holds = Opcode == QVX_OP_AND ? Left.Holds && Right.Holds : Left.Holds || Right.Holds;
    return Out;
  }
  TShape Not(int32_t, TShape Operand) { return {!Operand.Holds, Operand.Near, false}; }
};

}  // namespace

bool QVXKTPresenceDecides(const TSegment& Code) {
  const auto Shape = QVXKTFoldCode(Code, TPresenceFold{});
  // Empty code folds to no shape, which gives false here and in the functions below.
  return Shape && !Shape->Near;
}

bool QVXKTAnyTermDecides(const TSegment& Code) {
  const auto Shape = QVXKTFoldCode(Code, TPresenceFold{});
  return Shape && Shape->AnyTerm;
}

bool QVXKTPresenceAnswer(const TSegment& Code, const std::vector<bool>& Present) {
  const auto Shape = QVXKTFoldCode(Code, TPresenceFold{&Present});
  return Shape && Shape->Holds;
}

}  // namespace qvx
