/*
 * Runs one text through a fresh stream and lexer and collects the tokens up to the end token. The
 * same stream carries the scanner's messages, so they are read from it only after the loop.
 */
#include "support/ExpressionScanner.h"

#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/QVXREFINETokens.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>

namespace qvx::testing {

void LoadScannerInput(TYVCLStream& Stream, const std::string& Text) {
  Stream.InputStream().Clear();
  Stream.InputStream().Write(Text.data(), static_cast<int64_t>(Text.size()));
  // The length is passed explicitly because the literal holds zero bytes, at which a plain C
  // string would end.
  Stream.InputStream().Write("\n\0\0", 3);
  Stream.InputStream().SetPosition(0);
}

std::vector<TScannedToken> ScanTokens(const std::string& Text, std::vector<std::string>* Messages,
                                      TQVXKTTextKind Kind) {
  TYVCLStream Stream;
  LoadScannerInput(Stream, Text);
  TQVXREFINELEXLex Lex(&Stream, Kind);
  std::vector<TScannedToken> Tokens;
  for (int32_t Guard = 0; Guard < 100000; ++Guard) {
    const int32_t Code = Lex.yylex();
    Tokens.push_back({Code, Lex.yylval.Text.Str(), Code == QVX_TOKEN_ERROR ? Lex.ErrorText() : ""});
    if (Code == 0) break;
  }
  if (Messages != nullptr) {
    TStringList L;
    Stream.SaveToStrings(L);
    *Messages = L.ToVector();
  }
  return Tokens;
}

}  // namespace qvx::testing
