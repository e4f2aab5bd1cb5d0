#include <qvx/language/ExpressionTokens.h>

#include <algorithm>
#include <memory>

#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/platform/Stream.h>

namespace qvx {

std::vector<TQVXKTExpressionToken> QVXKTExpressionTokens(const std::string& Text, TQVXKTTextKind Kind) {
  std::unique_ptr<TYVCLStream> Stream = QVXKTExpressionInput(Text);
  auto Lex = std::make_unique<TQVXREFINELEXLex>(Stream.get(), Kind);
  // What the text ends at: its end, or a zero byte within it.
  const size_t End = std::min(Text.find('\0'), Text.size());
  std::vector<TQVXKTExpressionToken> Tokens;
  for (;;) {
    TQVXKTExpressionToken T;
    T.Code = Lex->yylex();
    if (T.Code == QVX_TOKEN_END) {
      T.Offset = End;
    } else {
      // The match is what lies before where the scanner stopped; the line
      // feed the input ends in is never part of one.
      const size_t TokenEnd = std::min(static_cast<size_t>(Stream->InputStream().Position()), End);
      const bool Regex = T.Code == QVX_TOKEN_REGEX || T.Code == QVX_TOKEN_PERL_REGEX;
      T.Length = std::min(Regex ? Lex->RegexLength() : static_cast<size_t>(Lex->GetTextLen()), TokenEnd);
      T.Offset = TokenEnd - T.Length;
      if (T.Code == QVX_TOKEN_WORD || T.Code == QVX_TOKEN_PHRASE || T.Code == QVX_TOKEN_LITERAL || Regex)
        T.Text = Lex->yylval.Text.Str();
    }
    Tokens.push_back(std::move(T));
    if (Tokens.back().Code == QVX_TOKEN_END || Tokens.back().Code == QVX_TOKEN_ERROR) return Tokens;
  }
}

std::vector<std::string> QVXKTHyphenatedWords(const std::string& Text, TQVXKTTextKind Kind) {
  std::vector<std::string> Words;
  for (const TQVXKTExpressionToken& T : QVXKTExpressionTokens(Text, Kind))
    if (T.Code == QVX_TOKEN_WORD && T.Text.find('-') != std::string::npos) Words.push_back(T.Text);
  return Words;
}

std::vector<TQVXKTEscapingPhrase> QVXKTEscapingPhrases(const std::string& Text, TQVXKTTextKind Kind) {
  std::vector<TQVXKTEscapingPhrase> Phrases;
  for (const TQVXKTExpressionToken& T : QVXKTExpressionTokens(Text, Kind)) {
    if (T.Code != QVX_TOKEN_PHRASE && T.Code != QVX_TOKEN_LITERAL) continue;
    const std::string Written = Text.substr(T.Offset, T.Length);
    const std::string Inner = Written.substr(1, Written.size() - 2);
    bool Escapes = false;
    for (size_t I = 0; I + 1 < Inner.size() && !Escapes; ++I)
      Escapes = Inner[I] == '\\' && QVXKTIsPhraseEscapable(static_cast<unsigned char>(Inner[I + 1]));
    if (!Escapes) continue;
    // A phrase that escapes its own mark ended there before: it was not
    // one phrase then, and has no one meaning to give back.
    const bool OwnMark = Inner.find(std::string{'\\', Written[0]}) != std::string::npos;
    Phrases.push_back({Written, OwnMark ? std::string() : QVXKTQuoteTerm(Inner, Kind).Text});
  }
  return Phrases;
}

std::string QVXKTQuoteHyphenatedWords(const std::string& Text, TQVXKTTextKind Kind) {
  std::string Out;
  size_t Copied = 0;
  for (const TQVXKTExpressionToken& T : QVXKTExpressionTokens(Text, Kind)) {
    if (T.Code != QVX_TOKEN_WORD || T.Text.find('-') == std::string::npos) continue;
    const TQVXKTQuotedTerm Quoted = QVXKTQuoteTerm(T.Text, Kind);
    if (Quoted.Failed()) continue;
    Out.append(Text, Copied, T.Offset - Copied);
    Out += Quoted.Text;
    Copied = T.Offset + T.Length;
  }
  return Out.append(Text, Copied, std::string::npos);
}

}  // namespace qvx
