// TQVXREFINELEXLex: the scanner of the search-expression language.
//
// Splits an expression into keywords (AND, OR, NOT, NEAR in any letter
// case), words, quoted phrases and single characters for the parser
// (QVXREFINEParser.h). It is the scanner engine's driver (runtime/YLex.h)
// over a constant 14-state DFA built from six rules, in priority order:
//
//   1  word characters, one or more   keyword, or a word (261)
//   2  "..."                          a phrase (262): the text between
//   3  '...'                          a phrase (262)
//   4  one blank                      nothing
//   5  one white-space character      nothing
//   6  any one character but LF       its own code
//
// Word characters are * . 0-9 ? A-Z _ a-z and the codes 192 to 255. A
// phrase may hold line ends and the other kind of quote. The zero character
// matches no rule: it ends the input.
//
// A match holds at most 255 characters, quotes included. A longer word or
// phrase is refused rather than cut: the scanner returns the error token
// (256) with the text "token too long", which the parser reports as its one
// message, so that a search never runs on a shortened term.
#pragma once

#include <cstdint>
#include <string_view>

#include <qvx/language/QVXREFINETokens.h>
#include <qvx/runtime/QVXYParser.h>

namespace qvx {

class TQVXREFINELEXLex : public TYLex {
public:
  explicit TQVXREFINELEXLex(TYStream* Stream) : TYLex(Stream) {}
  std::string ClassName() const override { return "TQVXREFINELEXLex"; }

  int32_t yylex() override;
  void* GetYYlvalPonter() override { return &yylval; }

  // The token code of Word when it is a keyword in any letter case, else 0.
  // A word equal to a keyword can only be searched as a phrase.
  static int32_t KeywordToken(std::string_view Word);

  static const TYLexTables& Tables();

  // The text of the last word or phrase; keyword and character tokens leave
  // it as it was.
  YYSType yylval{};

protected:
  void yyaction(int32_t Rule) override;
};

}  // namespace qvx
