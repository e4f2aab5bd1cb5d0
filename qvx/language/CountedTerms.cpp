/*
 * Replays postfix search code on a stack of term lists, so that each NOT flips the flags of
 * exactly the terms in its operand.
 */
#include <qvx/language/CountedTerms.h>

#include <exception>

#include <qvx/runtime/CodeValue.h>

namespace qvx {

std::vector<bool> QVXKTCountedTerms(const TSegment& Code) {
  // Each value on the stack: the terms it is made of, by their index.
  std::vector<bool> Counted;
  std::vector<std::vector<size_t>> Stack;
  try {
    for (int32_t I = 0; I < Code.Count(); ++I) {
      switch (CodeToInteger(*Code.CodeAt(I))) {
        case QVX_OP_TERM:
          Stack.push_back({Counted.size()});
          Counted.push_back(true);
          // Skips the term's text, which is no opcode.
          ++I;
          break;
        case QVX_OP_AND:
        case QVX_OP_OR:
        case QVX_OP_NEAR: {
          if (Stack.size() < 2) return std::vector<bool>(Counted.size(), true);
          std::vector<size_t> Right = std::move(Stack.back());
          Stack.pop_back();
          // The joined value owns both sides' terms, so a later NOT reaches them all.
          Stack.back().insert(Stack.back().end(), Right.begin(), Right.end());
          break;
        }
        case QVX_OP_NOT:
          if (Stack.empty()) return std::vector<bool>(Counted.size(), true);
          // For NOT (a OR NOT b), b flips twice and counts again, while a flips once and does not.
          for (size_t Term : Stack.back()) Counted[Term] = !Counted[Term];
          break;
        default: break;
      }
    }
  } catch (const std::exception&) {
    return std::vector<bool>(Counted.size(), true);
  }
  return Counted;
}

}  // namespace qvx
