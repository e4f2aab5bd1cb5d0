/*
 * Runs the scanner alone over an expression, without the parser, to collect its term texts or to
 * join its terms with OR into a new expression. So a text that does not parse still yields terms,
 * up to its end or the first token the scanner cannot form. In both loops the stream is declared
 * before the scanner that reads it, and so is destroyed after it.
 */
#include <qvx/language/WrittenTerms.h>

#include <memory>

#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/QVXREFINELEX.h>

namespace qvx {

namespace {

bool IsTermToken(int32_t Token) {
  return Token == QVX_TOKEN_WORD || Token == QVX_TOKEN_PHRASE || Token == QVX_TOKEN_LITERAL ||
         Token == QVX_TOKEN_REGEX || Token == QVX_TOKEN_PERL_REGEX;
}

TQVXKTTermKind KindOfToken(int32_t Token) {
  // Words and phrases both fall through to Plain, as would any other code, so callers check
  // IsTermToken first.
  return Token == QVX_TOKEN_LITERAL      ? TQVXKTTermKind::Literal
         : Token == QVX_TOKEN_REGEX      ? TQVXKTTermKind::Regex
         : Token == QVX_TOKEN_PERL_REGEX ? TQVXKTTermKind::Perl
                                         : TQVXKTTermKind::Plain;
}

}  // namespace

std::vector<std::string> QVXKTWrittenTerms(const std::string& Text, TQVXKTTextKind Kind) {
  std::unique_ptr<TYVCLStream> Stream = QVXKTExpressionInput(Text);
  auto Lex = std::make_unique<TQVXREFINELEXLex>(Stream.get(), Kind);
  std::vector<std::string> Terms;
  for (;;) {
    const int32_t Token = Lex->yylex();
    if (Token == QVX_TOKEN_END || Token == QVX_TOKEN_ERROR) break;
    if (IsTermToken(Token)) Terms.push_back(Lex->yylval.Text.Str());
  }
  return Terms;
}

std::string QVXKTAnyTermExpressionOf(const std::string& Text, TQVXKTTextKind Kind) {
  std::unique_ptr<TYVCLStream> Stream = QVXKTExpressionInput(Text);
  auto Lex = std::make_unique<TQVXREFINELEXLex>(Stream.get(), Kind);
  std::string Out;
  for (;;) {
    const int32_t Token = Lex->yylex();
    if (Token == QVX_TOKEN_END || Token == QVX_TOKEN_ERROR) break;
    if (!IsTermToken(Token)) continue;
    const TQVXKTQuotedTerm Quoted = QVXKTWriteTerm(Lex->yylval.Text.View(), KindOfToken(Token));
    // One unwritable term empties the whole result, since an expression without it would miss that
    // term's hits.
    if (Quoted.Failed()) return {};
    if (!Out.empty()) Out += " OR ";
    Out += Quoted.Text;
  }
  return Out;
}

std::string QVXKTAnyTermExpression(const std::vector<std::string>& Terms) {
  std::string Out;
  for (const std::string& Term : Terms) {
    const TQVXKTQuotedTerm Quoted = QVXKTQuoteTerm(Term);
    if (Quoted.Failed()) return {};
    if (!Out.empty()) Out += " OR ";
    Out += Quoted.Text;
  }
  return Out;
}

}  // namespace qvx
