// TQVXREFINELEXLex: the scanner of the search-expression language.
//
// Splits an expression into keywords (AND, OR, NOT, NEAR in any letter
// case), words, quoted phrases and single characters for the parser
// (QVXREFINEParser.h). It is the scanner engine's driver (runtime/YLex.h)
// over a constant 17-state DFA built from six rules, in priority order:
//
//   1  word characters, one or more,  keyword, or a word (261)
//      hyphens between them
//   2  "..."                          a phrase (262): the text between
//   3  '...'                          a phrase (262)
//   4  one blank                      nothing
//   5  one white-space character      nothing
//   6  any one character but LF       its own code
//
// Which bytes make words depends on the text kind (platform/TextModel.h),
// and only that: the DFA is one, with a transition table for each kind.
// Word characters are * . 0-9 ? A-Z _ a-z and
// - under UTF-8 (the default) every byte from 128 to 255, so that a word
//   holds any character of any script whole (größe, ФАЙЛ, 日本語) and an
//   invalid byte stays inside the word it stands in;
// - under single-byte text the codes 192 to 255 (the letters of the Latin
//   sets); 128 to 191 are characters of their own.
// The keywords are ASCII under either kind, so "ANDé" is a word. The
// wildcards * and ? among the word characters let a wildcard term stand as a
// bare word (WildcardTerm.h).
//
// A hyphen between two letters or digits belongs to the word, as it does in
// the text searched: read-only, x86-64 and e-mail are one term each. Letters
// and digits here are the engine's word characters (platform/WordChar.h,
// with _; under single-byte text the codes 192 to 255), not the wildcards
// or the dot. Anywhere else a hyphen is the operator: cat -dog, cat - dog
// and cat-*dog are cat AND NOT a term. The tables let a hyphen follow any
// word character, and the rule's action cuts the word at the first hyphen
// that joins no letters, handing the rest back to be scanned again. (Before
// this, a hyphen always ended a word, and read-only meant read AND NOT only;
// QVXKTHyphenatedWords in ExpressionTokens.h finds the words whose meaning
// that changed.) A phrase may hold line ends and the other kind
// of quote. The zero character matches no rule: it ends the input.
//
// Inside a phrase of either kind a backslash makes the next *, ?, ", ' or
// backslash stand for itself: "\*/", "a\?b", "say \"hi\"", 'it\'s'. Any
// other backslash is a backslash, so "C:\dir" means what it always meant.
// A phrase that escapes a wildcard is a literal term (QVX_TOKEN_LITERAL):
// none of its * and ? is a wildcard, and a phrase that escapes one wildcard
// but leaves another plain is refused with a message saying so, since no
// term can be partly wildcard and partly literal. Escaping a quote or a
// backslash alone keeps a phrase an ordinary one, whose wildcards work.
// (Before escapes, a backslash was always itself and a phrase ended at its
// next mark: QVXKTEscapingPhrases in ExpressionTokens.h finds the phrases
// whose meaning that changed.)
//
// A match holds at most 255 bytes, quotes included. A longer word or phrase
// is refused rather than cut: the scanner returns the error token (256) with
// the text "token too long", which the parser reports as its one message, so
// that a search never runs on a shortened term. The limit counts bytes under
// either kind; a UTF-8 character that would cross it makes the token too long
// (it is never cut in two, because nothing is kept of such a token).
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
#include <qvx/platform/TextModel.h>
#include <qvx/runtime/QVXYParser.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

class TQVXREFINELEXLex : public TYLex {
public:
  explicit TQVXREFINELEXLex(TYStream* Stream, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8)
      : TYLex(Stream), FKind(Kind) {}
  std::string ClassName() const override { return "TQVXREFINELEXLex"; }

  int32_t yylex() override;
  void* GetYYlvalPonter() override { return &yylval; }

  // The token code of Word when it is a keyword in any letter case, else 0.
  // A word equal to a keyword can only be searched as a phrase.
  static int32_t KeywordToken(std::string_view Word);

  // The DFA for the words of Kind.
  static const TYLexTables& Tables(TQVXKTTextKind Kind);
  TQVXKTTextKind Kind() const { return FKind; }
  // The bytes the last /.../ term took as written, slashes and flag
  // included (its match, yytext, holds the opening slash alone).
  size_t RegexLength() const { return FRegexLength; }

  // The text of the last word or phrase; keyword and character tokens leave
  // it as it was.
  YYSType yylval{};

protected:
  void yyaction(int32_t Rule) override;

private:
  void ReadRegex();

  TQVXKTTextKind FKind;
  size_t FRegexLength = 0;
};

// The longest word and the longest phrase text the scanner takes whole: a
// match holds 255 bytes, and a phrase's two quotation marks count.
inline constexpr size_t QVXKT_MAX_WORD_LENGTH = TYLex::MaxTextLen;
inline constexpr size_t QVXKT_MAX_PHRASE_LENGTH = TYLex::MaxTextLen - 2;

// Whether C may stand in an unquoted word of Kind. Read from the scanner's
// tables, which are checked at compile time to continue a word on exactly
// these characters.
bool QVXKTIsWordChar(unsigned char C, TQVXKTTextKind Kind);
// Whether C may stand in an unquoted word of every kind: the single-byte
// word characters, which UTF-8 words hold too.
bool QVXKTIsWordChar(unsigned char C);

// Whether C opens a phrase (" and '). A phrase closes at the next same mark
// and holds every byte but the zero byte and its own mark; the tables are
// checked at compile time to read every such phrase as one.
bool QVXKTIsQuoteMark(unsigned char C);

// Whether a backslash inside a phrase makes C stand for itself: *, ?, ",
// ' and the backslash.
bool QVXKTIsPhraseEscapable(unsigned char C);

// A phrase's text as the scanner reads it from Written, what stands
// between its marks: the escapes taken, and whether any escaped or any
// plain wildcard stands in it.
struct TQVXKTPhraseText {
  std::string Text;
  bool EscapedWildcard = false;
  bool PlainWildcard = false;
};
TQVXKTPhraseText QVXKTReadPhrase(std::string_view Written);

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

// Writes Term so that the scanner of Kind reads the text back, between
// blanks, parentheses or at either end of an expression, as one word or
// phrase whose text is exactly Term:
// - a non-empty term of word characters that is no keyword, at most
//   QVXKT_MAX_WORD_LENGTH long, stays as it is;
// - any other term becomes a phrase between double quotes, or between
//   apostrophes when it holds a double quote and no apostrophe. The empty
//   term is "". Inside, the phrase's own mark is escaped, and a backslash
//   where it would otherwise escape what follows it (or the closing mark).
// Wildcards stay as they are: what makes a wildcard term is its text, so a
// quoted term is a wildcard term exactly when the term was one. A Literal
// term that holds a wildcard is always a phrase, every * and ? escaped, which
// the scanner reads back as the literal it was; a literal without one is
// the plain term it equals, written as that.
//
// Refused, with Error set, are the terms no text reads back as:
// - a term holding a zero byte, which ends the expression;
// - a term longer than QVXKT_MAX_WORD_LENGTH when it could stand as a word,
//   or QVXKT_MAX_PHRASE_LENGTH when it needs quotes (bytes, as the scanner
//   counts, escapes included): the scanner refuses a longer token rather
//   than cut it, and so does this routine.
TQVXKTQuotedTerm QVXKTQuoteTerm(std::string_view Term, TQVXKTTextKind Kind, bool Literal = false);
// Writes Term so that the scanner of every kind reads it back alike: a word
// only when it is one under single-byte rules (and so under UTF-8 too), else
// a phrase. For text whose kind the writer does not know, such as an
// expression handed on to a search set up elsewhere.
TQVXKTQuotedTerm QVXKTQuoteTerm(std::string_view Term, bool Literal = false);

// Writes a term of Kind (runtime/Segment.h) so that the scanner reads it
// back as that term: a regular expression as /pattern/ (/pattern/p for a
// Perl one), each / in it written \/, refused where the pattern holds a
// line feed or a zero byte, ends in a lone backslash or is longer than
// QVXKT_MAX_PHRASE_LENGTH; a plain or literal term as QVXKTQuoteTerm
// writes it for TextKind (or for every kind, without one).
TQVXKTQuotedTerm QVXKTWriteTerm(std::string_view Term, TQVXKTTermKind Kind);
TQVXKTQuotedTerm QVXKTWriteTerm(std::string_view Term, TQVXKTTermKind Kind, TQVXKTTextKind TextKind);

}  // namespace qvx
