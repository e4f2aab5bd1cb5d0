#include <qvx/language/SyntaxErrorPlace.h>

#include <algorithm>
#include <memory>

#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/QVXREFINEParser.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>
#include <qvx/platform/Utf8.h>

namespace qvx {

namespace {

// The scanner, noting where in the input each token it hands the parser
// ends; the match is what lies before that.
class TLocatingLex : public TQVXREFINELEXLex {
public:
  TLocatingLex(TYVCLStream* Stream, TQVXKTTextKind Kind)
      : TQVXREFINELEXLex(Stream, Kind), FInput(Stream->InputStream()) {}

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

TQVXKTSyntaxErrorPlace QVXKTLocateSyntaxError(const std::string& Text, TQVXKTTextKind Kind) {
  std::unique_ptr<TYVCLStream> Stream = QVXKTExpressionInput(Text);
  auto Lex = std::make_unique<TLocatingLex>(Stream.get(), Kind);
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
    // Only a token cut at the length limit can end inside a character.
    const size_t Stop = Place.Offset + Place.Length;
    if (Kind == TQVXKTTextKind::Utf8 && Stop < End) {
      const size_t Start = QVXKTUtf8CharStart(Text, Stop);
      if (Start < Stop) Place.Length = Start + static_cast<size_t>(QVXKTDecodeUtf8(Text, Start).Length) - Place.Offset;
    }
  }

  const size_t LineStart = Place.Offset == 0 ? 0 : Text.rfind('\n', Place.Offset - 1) + 1;  // npos + 1 is 0
  Place.Line =
      static_cast<int32_t>(std::count(Text.begin(), Text.begin() + static_cast<ptrdiff_t>(Place.Offset), '\n')) + 1;
  const std::string_view Before = std::string_view(Text).substr(LineStart, Place.Offset - LineStart);
  Place.Column = static_cast<int32_t>(Kind == TQVXKTTextKind::Utf8 ? QVXKTUtf8CharCount(Before) : Before.size()) + 1;
  return Place;
}

}  // namespace qvx
