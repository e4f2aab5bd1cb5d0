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
// Word characters are * . 0-9 ? A-Z _ a-z and the codes 192 to 255; the
// wildcards * and ? among them let a wildcard term stand as a bare word
// (WildcardTerm.h). A phrase may hold line ends and the other kind of
// quote. The zero character matches no rule: it ends the input.
//
// A match holds at most 255 characters, quotes included. A longer word or
// phrase is refused rather than cut: the scanner returns the error token
// (256) with the text "token too long", which the parser reports as its one
// message, so that a search never runs on a shortened term.
//
// The same knowledge the other way round, for code that writes expressions:
// QVXKTIsWordChar, QVXKTIsQuoteMark and QVXKTIsKeyword answer from the
// scanner's own tables, and QVXKTQuoteTerm writes a term so that the
// scanner reads it back as that one term.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// The longest word and the longest phrase text the scanner takes whole: a
// match holds 255 characters, and a phrase's two quotation marks count.
inline constexpr size_t QVXKT_MAX_WORD_LENGTH = TYLex::MaxTextLen;
inline constexpr size_t QVXKT_MAX_PHRASE_LENGTH = TYLex::MaxTextLen - 2;

// Whether C may stand in an unquoted word. Read from the scanner's tables,
// which are checked at compile time to continue a word on exactly these
// characters.
bool QVXKTIsWordChar(unsigned char C);

// Whether C opens a phrase (" and '). A phrase closes at the next same mark
// and holds every byte but the zero byte and its own mark; the tables are
// checked at compile time to read every such phrase as one.
bool QVXKTIsQuoteMark(unsigned char C);

// Whether the scanner reads Word, standing alone, as a keyword: AND, OR, NOT
// or NEAR with any of its letters a..z in either case (no other byte is
// folded, so "\xC1ND" is a word).
bool QVXKTIsKeyword(std::string_view Word);

// A term as expression text: Text when the term can be written, else an
// empty Text and Error saying why not.
struct TQVXKTQuotedTerm {
  std::string Text;
  std::string Error;

  bool Failed() const { return !Error.empty(); }
};

// Writes Term so that the scanner reads the text back, between blanks,
// parentheses or at either end of an expression, as one word or phrase
// whose text is exactly Term:
// - a non-empty term of word characters that is no keyword, at most
//   QVXKT_MAX_WORD_LENGTH long, stays as it is;
// - any other term becomes a phrase between double quotes, or between
//   apostrophes when it holds a double quote. The empty term is "".
// Wildcards stay as they are in either form: what makes a wildcard term is
// its text, however written, so a quoted term is a wildcard term exactly
// when the term was one.
//
// Refused, with Error set, are the terms no text reads back as:
// - a term holding both quotation marks (a phrase cannot hold its own mark,
//   and nothing in the language escapes one);
// - a term holding a zero byte, which ends the expression;
// - a term longer than QVXKT_MAX_WORD_LENGTH when it could stand as a word,
//   or QVXKT_MAX_PHRASE_LENGTH when it needs quotes: the scanner refuses a
//   longer token rather than cut it, and so does this routine.
TQVXKTQuotedTerm QVXKTQuoteTerm(std::string_view Term);

}  // namespace qvx
