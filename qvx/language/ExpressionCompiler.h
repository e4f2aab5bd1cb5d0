// Compiling a search expression in one call: the text, a line feed and two
// zero bytes go into an in-memory character stream, the search-expression
// scanner and parser run over it, and the code and the messages come out.
#pragma once

#include <string>

namespace qvx {

class TSegment;
class TStrings;

// Appends the compiled code of Text to Code (nothing after a failed parse)
// and, when Messages is given, replaces its lines with the parser's messages
// (exactly one line after a failed parse). True when Text is a well-formed
// search expression; the empty expression is well formed and compiles to no
// code.
bool CompileSearchExpression(const std::string& Text, TSegment& Code, TStrings* Messages);

}  // namespace qvx
