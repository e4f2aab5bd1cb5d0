/*
 * Folds the code once, carrying for each subexpression the indexes of its terms, so that a NOT
 * flips the flags of just the terms beneath it.
 */
#include <qvx/language/CountedTerms.h>

#include <qvx/runtime/CodeFold.h>

namespace qvx {

std::vector<bool> QVXKTCountedTerms(const TSegment& Code) {
  // Each value: the terms it is made of, by their index.
  struct TCounter {
    std::vector<bool> Counted;
    std::vector<size_t> Term(int32_t, const std::string&, TQVXKTTermKind) {
      Counted.push_back(true);
      return {Counted.size() - 1};
    }
    std::vector<size_t> Binary(int32_t, int32_t, std::vector<size_t> Left, std::vector<size_t> Right) {
      Left.insert(Left.end(), Right.begin(), Right.end());
      return Left;
    }
    std::vector<size_t> Not(int32_t, std::vector<size_t> Operand) {
      // In NOT (a AND NOT b), b flips twice and counts again, while a flips once.
      for (size_t T : Operand) Counted[T] = !Counted[T];
      return Operand;
    }
  } Counter;
  QVXKTFoldCode(Code, Counter);
  return std::move(Counter.Counted);
}

}  // namespace qvx
