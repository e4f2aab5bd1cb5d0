// Where a search expression stops parsing: the token the parser failed on,
// as a place in the text, for messages that point at it (a caret under the
// expression, a selection in an editor).
//
// QVXKTLocateSyntaxError compiles Text exactly as CompileSearchExpression
// does (ExpressionCompiler.h), with the library's scanner and parser, and
// notes where each token the parser asked for lies in Text: the token it
// failed on is the last one it asked for. The parser's message line is
// unchanged; this only adds the place.
//
// Expected says, for people, what the parser wanted where it failed
// ("expected a term after AND", "expected a ) to close the ( at column 1",
// "this ) closes no ("), worked out from the token before the failing one
// and the parentheses still open; empty for a token too long, whose message
// says it all.
//
// Offsets are bytes, for slicing Text; the column is characters, for
// people: under UTF-8 a character written in several bytes, and an invalid
// byte, each count one column; under single-byte text every byte is a
// character. A token is never cut inside a character: under UTF-8 every
// byte from 128 up is a word byte, so a token begins and ends at ASCII
// bytes, except for a word refused as too long, whose place runs on to the
// end of the character the limit falls in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <qvx/platform/TextModel.h>

namespace qvx {

struct TQVXKTSyntaxErrorPlace {
  bool Failed = false;  // Text does not parse; the rest is empty otherwise
  std::string Message;  // the parser's message line ("syntax error at line 1")
  // The failing token: its first byte and its length in Text. The end of
  // the text (an expression cut short) is Offset Text.size() (or the first
  // zero byte, which ends an expression), Length 0.
  size_t Offset = 0;
  size_t Length = 0;
  int32_t Token = 0;  // its code (QVXREFINETokens.h): 0 the end, a character code, a keyword, word or phrase
  // Offset as a line of Text (lines end in line feeds) and the column of
  // the character there, both counted from 1.
  int32_t Line = 0;
  int32_t Column = 0;
  std::string Expected;
  // The token before the failing one, as Token; -1 when it failed on the
  // first. Its place is PreviousOffset, PreviousLength.
  int32_t Previous = -1;
  size_t PreviousOffset = 0;
  size_t PreviousLength = 0;
};

TQVXKTSyntaxErrorPlace QVXKTLocateSyntaxError(const std::string& Text, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);

// The error as people read it: "syntax error at line 1, column 6: expected
// a term after AND", counted on the text as written; the parser's own line
// where nothing is known of what was expected.
std::string QVXKTSyntaxErrorLine(const TQVXKTSyntaxErrorPlace& Place);

}  // namespace qvx
