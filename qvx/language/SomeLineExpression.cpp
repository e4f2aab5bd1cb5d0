#include <qvx/language/SomeLineExpression.h>

#include <optional>

#include <qvx/language/QVXREFINELEX.h>
#include <qvx/runtime/CodeFold.h>

namespace qvx {

std::string QVXKTSomeLineExpression(const TSegment& Code) {
  // Each value: its text, or none for "holds anyway".
  struct TLineText {
    bool Unwritable = false;  // a term no quoting can write
    std::optional<std::string> Term(int32_t, const std::string& Text, TQVXKTTermKind Kind) {
      const TQVXKTQuotedTerm Quoted = QVXKTWriteTerm(Text, Kind);
      if (Quoted.Failed()) Unwritable = true;
      return Quoted.Text;
    }
    std::optional<std::string> Not(int32_t, std::optional<std::string>) { return std::nullopt; }
    std::optional<std::string> Binary(int32_t, int32_t Opcode, std::optional<std::string> Left,
                                      std::optional<std::string> Right) {
      if (Opcode == QVX_OP_OR) {
        if (Left && Right) return "(" + *Left + " OR " + *Right + ")";
        return std::nullopt;
      }
      if (!Left) return Right;
      if (!Right) return Left;
      // NEAR joins two terms, which stand on their own.
      return Opcode == QVX_OP_NEAR ? *Left + " NEAR " + *Right : "(" + *Left + " AND " + *Right + ")";
    }
  } Text;
  std::optional<std::optional<std::string>> Whole = QVXKTFoldCode(Code, Text);
  if (Text.Unwritable || !Whole || !*Whole) return {};
  return std::move(**Whole);
}

}  // namespace qvx
