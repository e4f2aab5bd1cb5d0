#include "SyntaxReport.h"

#include <algorithm>

#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/SyntaxErrorPlace.h>

namespace qvxgrep {

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\f'; }

bool ContinuesUtf8(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

// Where the character holding the byte at Offset begins: the lead byte of a
// UTF-8 sequence the byte continues (the language reads single bytes, so it
// can fail in the middle of one).
size_t CharacterStart(const std::string& Text, size_t Offset) {
  size_t Start = Offset;
  while (Start > 0 && Offset < Text.size() && ContinuesUtf8(Text[Start]) && Offset - Start < 3) --Start;
  return Start;
}

// The run of non-blank characters around Offset.
std::string RunAround(const std::string& Text, size_t Offset) {
  size_t Start = Offset, End = Offset;
  while (Start > 0 && !IsBlank(Text[Start - 1])) --Start;
  while (End < Text.size() && !IsBlank(Text[End]) && Text[End] != '\0') ++End;
  return Text.substr(Start, End - Start);
}

// A token of one character that is neither a word nor a phrase nor an
// operator word, inside a run that also holds word characters.
std::string CodeHint(const std::string& Expression, const qvx::TQVXKTSyntaxErrorPlace& Place) {
  if (Place.Length != 1 || Place.Token <= 0 || Place.Token > 255) return {};
  const std::string Run = RunAround(Expression, Place.Offset);
  bool Word = false;
  for (char C : Run) Word = Word || qvx::QVXKTIsWordChar(static_cast<unsigned char>(C));
  if (!Word) return {};
  const qvx::TQVXKTQuotedTerm Quoted = qvx::QVXKTQuoteTerm(Run);
  // The character, whole when the byte is part of a UTF-8 sequence.
  const size_t First = CharacterStart(Expression, Place.Offset);
  size_t Last = Place.Offset + 1;
  while (Last < Expression.size() && ContinuesUtf8(Expression[Last])) ++Last;
  std::string Hint = "qvxgrep: hint: '" + Expression.substr(First, Last - First) + "' in " + Run +
                     " is read as an operator or a separate term; to search for " + Run + " as written, ";
  if (!Quoted.Failed()) Hint += "quote it (" + Quoted.Text + ") or ";
  // An expression that begins with '-' would be read as options.
  return Hint + (Run == Expression && Run[0] == '-' ? "use -F -e" : "use -F") + "\n";
}

}  // namespace

std::string ReportSyntaxError(const std::string& Expression, const std::string& Message) {
  std::string Out = Message + "\n";
  const qvx::TQVXKTSyntaxErrorPlace Place = qvx::QVXKTLocateSyntaxError(Expression);
  if (!Place.Failed) return Out;
  // The failing line, and under it blanks (tabs where it has tabs, one per
  // character rather than per byte of UTF-8) up to the caret.
  const size_t LineStart = Place.Offset - static_cast<size_t>(Place.Column - 1);
  size_t LineEnd = Expression.find('\n', LineStart);
  LineEnd = std::min({LineEnd, Expression.find('\0', LineStart), Expression.size()});
  const std::string Line = Expression.substr(LineStart, LineEnd - LineStart);
  std::string Caret;
  for (size_t I = LineStart; I < CharacterStart(Expression, Place.Offset); ++I)
    if (!ContinuesUtf8(Expression[I])) Caret += Expression[I] == '\t' ? '\t' : ' ';
  Out += "  " + Line + "\n  " + Caret + "^\n";
  return Out + CodeHint(Expression, Place);
}

}  // namespace qvxgrep
