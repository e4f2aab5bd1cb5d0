// The search-expression scanner (qvx/language/QVXREFINELEX.h) run the way
// the expression compiler runs it, for the tests of the scanner and of
// what reads its tokens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/platform/TextModel.h>
#include <qvx/runtime/YStream.h>

namespace qvx::testing {

// Replaces the stream's input by Text as the compiler hands it over: Text,
// a line feed and two zero bytes, read from the start.
void LoadScannerInput(TYVCLStream& Stream, const std::string& Text);

struct TScannedToken {
  int32_t Code;
  std::string Text;   // yylval's text after the token (left alone by most)
  std::string Error;  // the scanner's ErrorText() after an error token
};

// Every token the scanner gives for Text, the end token (code 0) last; at
// most 100000, so that a scanner that never ends fails the test instead of
// hanging it. Messages, when given, receives what the scanner wrote.
std::vector<TScannedToken> ScanTokens(const std::string& Text, std::vector<std::string>* Messages = nullptr,
                                      TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);

}  // namespace qvx::testing
