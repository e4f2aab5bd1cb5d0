/*
 * Tracks only the height of the value stack that the postfix code would build, never the values
 * themselves. The first fault throws, so a normal return is what lets QVXKTFoldCode call std::get
 * and Stack.back() without checks of its own. The helpers only word the messages.
 */
#include <qvx/runtime/CodeFold.h>

namespace qvx {

namespace {

const char* KindName(const TCodeValue& V) {
  switch (CodeKind(V)) {
    case TCodeKind::ckEmpty: return "an empty value";
    case TCodeKind::ckInteger: return "an integer";
    case TCodeKind::ckFloat: return "a float";
    case TCodeKind::ckString: return "a string";
    case TCodeKind::ckPositionList: return "a position list";
  }
  return "a value";
}

const char* OperatorName(int32_t Opcode) {
  switch (Opcode) {
    case QVX_OP_AND: return "AND";
    case QVX_OP_OR: return "OR";
    case QVX_OP_NEAR: return "NEAR";
    default: return "NOT";
  }
}

// The checker passes a depth below 2, so its messages say none or one.
const char* Operands(int64_t N) { return N == 0 ? "none" : N == 1 ? "one" : "two"; }

}  // namespace

ECodeError::ECodeError(int32_t Position, const std::string& What)
    : Exception("Bad search code at position " + std::to_string(Position) + ": " + What), FPosition(Position) {}

void QVXKTCheckCode(const TSegment& Code) {
  int64_t Depth = 0;  // the values the code has made so far
  const int32_t Count = Code.Count();
  for (int32_t At = 0; At < Count; ++At) {
    const TCodeValue& V = *Code.CodeAt(At);
    const int32_t* Opcode = std::get_if<int32_t>(&V);
    if (Opcode == nullptr) throw ECodeError(At, std::string(KindName(V)) + " where an opcode belongs");
    switch (*Opcode) {
      case QVX_OP_TERM:
      case QVX_OP_LITERAL:
      case QVX_OP_REGEX:
      case QVX_OP_PERL_REGEX: {
        const std::string Name = *Opcode == QVX_OP_TERM      ? "TERM"
                                 : *Opcode == QVX_OP_LITERAL ? "LITERAL"
                                 : *Opcode == QVX_OP_REGEX   ? "REGEX"
                                                             : "PERL_REGEX";
        // Must precede the read below, because CodeAt gives nullptr past the end.
        if (At + 1 == Count) throw ECodeError(At, Name + " at the end of the code, without its text");
        const TCodeValue& Text = *Code.CodeAt(At + 1);
        if (!std::holds_alternative<std::string>(Text))
          throw ECodeError(At + 1, Name + " followed by " + KindName(Text) + " instead of its text");
        ++Depth;
        // Steps over the text; otherwise the loop would take the string for a misplaced opcode.
        ++At;
        break;
      }
      case QVX_OP_AND:
      case QVX_OP_OR:
      case QVX_OP_NEAR:
        if (Depth < 2)
          throw ECodeError(At, std::string(OperatorName(*Opcode)) + " needs two operands, finds " + Operands(Depth));
        // Two operands become one result: TERM a TERM b AND takes Depth through 1, 2, 1, while
        // TERM a AND throws at index 2.
        --Depth;
        break;
      case QVX_OP_NOT:
        if (Depth < 1) throw ECodeError(At, "NOT needs an operand, finds none");
        break;
      default: throw ECodeError(At, "unknown opcode " + std::to_string(*Opcode));
    }
  }
  // Depth is 0 here only for the empty segment, since no operator lowers it below 1.
  if (Depth > 1) throw ECodeError(Count, "the code leaves " + std::to_string(Depth) + " values instead of one");
}

}  // namespace qvx
