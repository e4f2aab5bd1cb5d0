#include <qvx/language/SyntaxErrorPlace.h>

#include <algorithm>
#include <memory>

#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/ExpressionTokens.h>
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
    ++Count;
    return Token;
  }

  int32_t LastToken = 0;
  size_t LastEnd = 0;
  size_t LastLength = 0;
  size_t Count = 0;  // tokens handed out

private:
  TMemoryStream& FInput;
};

bool IsKeyword(int32_t Code) {
  return Code == QVX_TOKEN_AND || Code == QVX_TOKEN_OR || Code == QVX_TOKEN_NOT || Code == QVX_TOKEN_NEAR;
}

bool IsTerm(int32_t Code) {
  return Code == QVX_TOKEN_WORD || Code == QVX_TOKEN_PHRASE || Code == QVX_TOKEN_LITERAL || Code == QVX_TOKEN_REGEX ||
         Code == QVX_TOKEN_PERL_REGEX;
}

// A token as a message names it.
std::string Named(int32_t Code) {
  switch (Code) {
    case QVX_TOKEN_END: return "the end";
    case QVX_TOKEN_AND: return "AND";
    case QVX_TOKEN_OR: return "OR";
    case QVX_TOKEN_NOT: return "NOT";
    case QVX_TOKEN_NEAR: return "NEAR";
    case QVX_TOKEN_WORD: return "a word";
    case QVX_TOKEN_PHRASE:
    case QVX_TOKEN_LITERAL: return "a phrase";
    case QVX_TOKEN_REGEX:
    case QVX_TOKEN_PERL_REGEX: return "a regular expression";
    default: {
      // A control character or a byte that is no character of its own is
      // named by its code, not written to the terminal.
      if (Code >= 32 && Code < 127) return std::string{'\'', static_cast<char>(Code), '\''};
      static constexpr char Hex[] = "0123456789ABCDEF";
      return std::string{'\'', '\\', 'x', Hex[(Code >> 4) & 15], Hex[Code & 15], '\''};
    }
  }
}

// What the parser wanted instead of Failed, the token after Previous (-1:
// none), as a message says it. Open is where the innermost ( still open
// stands, npos for none; Where names its place.
template <typename PlaceOf>
std::string ExpectedBefore(int32_t Previous, int32_t Failed, size_t Open, PlaceOf Where) {
  if (Failed == QVX_TOKEN_ERROR) return {};
  if (Failed == ')' && Open == std::string::npos) return "this ) closes no (";
  if (Previous == QVX_TOKEN_NEAR) return "expected a single word or phrase after NEAR";
  if (Previous == -1 || Previous == '(' || IsKeyword(Previous) || Previous == '+' || Previous == '-' ||
      Previous == '|') {
    // An operand was due.
    if (Previous == -1) return "expected a term before " + Named(Failed);
    if (Previous == '(' && Failed == ')') return "expected a term between ( and )";
    return "expected a term after " + Named(Previous);
  }
  // After a whole operand: an operator, a ) or the end was due.
  if (Failed == QVX_TOKEN_END && Open != std::string::npos) return "expected a ) to close the ( at " + Where(Open);
  if (Failed == QVX_TOKEN_NEAR) return "expected AND, OR or - here: NEAR joins two single words or phrases";
  if (IsTerm(Failed) || Failed == '(' || Failed == QVX_TOKEN_NOT)
    return "expected an operator (AND, OR, NEAR or -) between two terms, before " + Named(Failed);
  return "expected an operator (AND, OR, NEAR or -), a ) or the end after a term, not " + Named(Failed);
}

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

  // The same tokens again, with their places: the parser failed on the
  // last of the Count it asked for.
  const std::vector<TQVXKTExpressionToken> Tokens = QVXKTExpressionTokens(Text, Kind);
  const size_t Failing = std::min(std::max<size_t>(Lex->Count, 1), Tokens.size()) - 1;
  std::vector<size_t> Open;
  for (size_t I = 0; I < Failing; ++I) {
    if (Tokens[I].Code == '(') Open.push_back(Tokens[I].Offset);
    if (Tokens[I].Code == ')' && !Open.empty()) Open.pop_back();
  }
  if (Failing > 0) {
    Place.Previous = Tokens[Failing - 1].Code;
    Place.PreviousOffset = Tokens[Failing - 1].Offset;
    Place.PreviousLength = Tokens[Failing - 1].Length;
  }
  // The column of Offset, and its line when that is not the failing one.
  auto Where = [&](size_t Offset) {
    const size_t Start = Offset == 0 ? 0 : Text.rfind('\n', Offset - 1) + 1;
    const std::string_view Run = std::string_view(Text).substr(Start, Offset - Start);
    const size_t Column = (Kind == TQVXKTTextKind::Utf8 ? QVXKTUtf8CharCount(Run) : Run.size()) + 1;
    const auto Line = std::count(Text.begin(), Text.begin() + static_cast<ptrdiff_t>(Offset), '\n') + 1;
    return (Line == Place.Line ? std::string() : "line " + std::to_string(Line) + ", ") + "column " +
           std::to_string(Column);
  };
  Place.Expected = ExpectedBefore(Place.Previous, Place.Token, Open.empty() ? std::string::npos : Open.back(), Where);
  return Place;
}

std::string QVXKTSyntaxErrorLine(const TQVXKTSyntaxErrorPlace& Place) {
  if (!Place.Failed || Place.Expected.empty()) return Place.Message;
  return "syntax error at line " + std::to_string(Place.Line) + ", column " + std::to_string(Place.Column) + ": " +
         Place.Expected;
}

}  // namespace qvx
