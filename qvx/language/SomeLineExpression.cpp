/*
 * Evaluates the postfix code symbolically, with expression text on the stack in place of truth
 * values. A term pushes its quoted text, NOT strips the text from the top entry, and a binary
 * operator folds two entries into one. An empty result stands both for malformed code and for an
 * expression that puts no condition on the whole text.
 */
#include <qvx/language/SomeLineExpression.h>

#include <exception>
#include <optional>
#include <vector>

#include <qvx/language/QVXREFINELEX.h>
#include <qvx/runtime/CodeValue.h>

namespace qvx {

std::string QVXKTSomeLineExpression(const TSegment& Code) {
  // Each value on the stack: its text, or none for "holds anyway".
  std::vector<std::optional<std::string>> Stack;
  try {
    for (int32_t I = 0; I < Code.Count(); ++I) {
      const int32_t Op = CodeToInteger(*Code.CodeAt(I));
      if (Op == QVX_OP_TERM) {
        if (++I >= Code.Count()) return {};
        const TQVXKTQuotedTerm Term = QVXKTQuoteTerm(CodeToString(*Code.CodeAt(I)));
        if (Term.Failed()) return {};
        Stack.emplace_back(Term.Text);
        continue;
      }
      if (Op == QVX_OP_NOT) {
        if (Stack.empty()) return {};
        Stack.back().reset();
        continue;
      }
      if (Op != QVX_OP_AND && Op != QVX_OP_OR && Op != QVX_OP_NEAR) return {};
      if (Stack.size() < 2) return {};
      std::optional<std::string> Right = std::move(Stack.back());
      Stack.pop_back();
      std::optional<std::string>& Left = Stack.back();
      if (Op == QVX_OP_OR) {
        // One side that holds anyway makes the whole OR hold anyway, so a OR NOT b leaves no
        // condition.
        if (Left && Right)
          Left = "(" + *Left + " OR " + *Right + ")";
        else
          Left.reset();
      } else if (!Left) {
        // A side without text adds no condition, so a AND NOT b comes out as plain a.
        Left = std::move(Right);
      } else if (Right) {
        // NEAR joins two terms, which stand on their own.
        Left = Op == QVX_OP_NEAR ? *Left + " NEAR " + *Right : "(" + *Left + " AND " + *Right + ")";
      }
    }
  } catch (const std::exception&) {
    return {};
  }
  if (Stack.size() != 1 || !Stack.back()) return {};
  return *Stack.back();
}

}  // namespace qvx
