#include <qvx/language/ExpressionCompiler.h>

#include <memory>

#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/QVXREFINEParser.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>

namespace qvx {

std::unique_ptr<TYVCLStream> QVXKTExpressionInput(const std::string& Text) {
  auto Stream = std::make_unique<TYVCLStream>();
  TMemoryStream& Input = Stream->InputStream();
  Input.Clear();
  if (!Text.empty()) Input.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  // The line feed closes the last word; the zero byte ends the input.
  Input.WriteBuffer("\n\0\0", 3);
  Input.SetPosition(0);
  return Stream;
}

bool CompileSearchExpression(const std::string& Text, TSegment& Code, TStrings* Messages, TQVXKTTextKind Kind) {
  std::unique_ptr<TYVCLStream> Stream = QVXKTExpressionInput(Text);
  auto Lex = std::make_unique<TQVXREFINELEXLex>(Stream.get(), Kind);
  auto Parser = std::make_unique<TQVXREFINEParser>(Lex.get());

  const bool Accepted = Parser->yyparse() == 0;

  // Taking the code whole gives the same values as copying them.
  Code.MoveSegment(Parser->ResultSegment());
  if (Messages != nullptr) Stream->SaveToStrings(*Messages);

  Parser.reset();
  Lex.reset();
  Stream.reset();
  return Accepted;
}

}  // namespace qvx
