// Where a search expression stops parsing: the token the parser failed on,
// as a place in the text, for messages that point at it (a caret under the
// expression, a selection in an editor).
//
// QVXKTLocateSyntaxError compiles Text exactly as CompileSearchExpression
// does (ExpressionCompiler.h), with the library's scanner and parser, and
// notes where each token the parser asked for lies in Text: the token it
// failed on is the last one it asked for. The parser's message line is
// unchanged; this only adds the place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
  // Offset as a line of Text (lines end in line feeds) and a byte column
  // in it, both counted from 1.
  int32_t Line = 0;
  int32_t Column = 0;
};

TQVXKTSyntaxErrorPlace QVXKTLocateSyntaxError(const std::string& Text);

}  // namespace qvx
