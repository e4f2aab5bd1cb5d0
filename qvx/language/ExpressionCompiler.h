// Compiling a search expression in one call: the text, a line feed and two
// zero bytes go into an in-memory character stream, the search-expression
// scanner and parser run over it, and the code and the messages come out.
#pragma once

#include <memory>
#include <string>

#include <qvx/platform/TextModel.h>
#include <qvx/runtime/YStream.h>

namespace qvx {

class TSegment;
class TStrings;

// Appends the compiled code of Text to Code (nothing after a failed parse)
// and, when Messages is given, replaces its lines with the parser's messages
// (exactly one line after a failed parse). True when Text is a well-formed
// search expression; the empty expression is well formed and compiles to no
// code. Kind decides which bytes make words (platform/TextModel.h).
bool CompileSearchExpression(const std::string& Text, TSegment& Code, TStrings* Messages,
                             TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);

// The character stream the scanner reads Text from, as the compiler feeds
// it: Text, a line feed that closes its last word, and the zero bytes that
// end the input; positioned at its start.
std::unique_ptr<TYVCLStream> QVXKTExpressionInput(const std::string& Text);

}  // namespace qvx
