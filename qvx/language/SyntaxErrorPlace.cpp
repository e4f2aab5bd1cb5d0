#include <qvx/language/SyntaxErrorPlace.h>

#include <algorithm>
#include <memory>

#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/QVXREFINEParser.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>

namespace qvx {

namespace {

// The scanner, noting where in the input each token it hands the parser
// ends; the match is what lies before that.
class TLocatingLex : public TQVXREFINELEXLex {
public:
  explicit TLocatingLex(TYVCLStream* Stream) : TQVXREFINELEXLex(Stream), FInput(Stream->InputStream()) {}

  int32_t yylex() override {
    const int32_t Token = TQVXREFINELEXLex::yylex();
    LastToken = Token;
    LastEnd = static_cast<size_t>(FInput.Position());
    LastLength = GetTextLen();
    return Token;
  }

  int32_t LastToken = 0;
  size_t LastEnd = 0;
  size_t LastLength = 0;

private:
  TMemoryStream& FInput;
};

}  // namespace

TQVXKTSyntaxErrorPlace QVXKTLocateSyntaxError(const std::string& Text) {
  std::unique_ptr<TYVCLStream> Stream = QVXKTExpressionInput(Text);
  auto Lex = std::make_unique<TLocatingLex>(Stream.get());
  auto Parser = std::make_unique<TQVXREFINEParser>(Lex.get());

  TQVXKTSyntaxErrorPlace Place;
  if (Parser->yyparse() == 0) return Place;
  Place.Failed = true;
  TStringList Messages;
  Stream->SaveToStrings(Messages);
  Place.Message = Messages.Count() > 0 ? Messages.Get(0) : "syntax error";

  // What the text ends at: its end, or a zero byte within it.
  const size_t End = std::min(Text.find('\0'), Text.size());
  Place.Token = Lex->LastToken;
  if (Place.Token == QVX_TOKEN_END) {
    Place.Offset = End;
  } else {
    const size_t TokenEnd = std::min(Lex->LastEnd, End);
    Place.Length = std::min(Lex->LastLength, TokenEnd);
    Place.Offset = TokenEnd - Place.Length;
  }
  const auto Before = Text.begin() + static_cast<ptrdiff_t>(Place.Offset);
  const size_t LineStart = Place.Offset == 0 ? 0 : Text.rfind('\n', Place.Offset - 1) + 1;  // npos + 1 is 0
  Place.Line = static_cast<int32_t>(std::count(Text.begin(), Before, '\n')) + 1;
  Place.Column = static_cast<int32_t>(Place.Offset - LineStart) + 1;
  return Place;
}

}  // namespace qvx
