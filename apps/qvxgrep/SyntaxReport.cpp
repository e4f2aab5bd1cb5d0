#include "SyntaxReport.h"

#include <algorithm>
#include <iterator>

#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/SyntaxErrorPlace.h>
#include <qvx/platform/Utf8.h>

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
std::string CodeHint(const std::string& Expression, const qvx::TQVXKTSyntaxErrorPlace& Place,
                     qvx::TQVXKTTextKind Kind) {
  if (Place.Length != 1 || Place.Token <= 0 || Place.Token > 255) return {};
  const std::string Run = RunAround(Expression, Place.Offset);
  bool Word = false;
  for (char C : Run) Word = Word || qvx::QVXKTIsWordChar(static_cast<unsigned char>(C), Kind);
  if (!Word) return {};
  const qvx::TQVXKTQuotedTerm Quoted = qvx::QVXKTQuoteTerm(Run, Kind);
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

// The cells a terminal gives the character Code: two for the East Asian
// wide and fullwidth blocks, none for the common combining marks and
// zero-width characters, one for the rest. Close enough to put a caret under
// a character; an exact width needs the terminal's own tables.
int DisplayWidth(char32_t Code) {
  struct TRange {
    char32_t First, Last;
  };
  static constexpr TRange ZeroWidth[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
                                         {0x064B, 0x065F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
                                         {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};
  static constexpr TRange Wide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},  {0x3400, 0x4DBF},
                                    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},  {0xF900, 0xFAFF},
                                    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},  {0x1F300, 0x1F64F},
                                    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
  auto In = [Code](const auto& Ranges) {
    return std::any_of(std::begin(Ranges), std::end(Ranges),
                       [Code](const TRange& R) { return Code >= R.First && Code <= R.Last; });
  };
  if (In(ZeroWidth)) return 0;
  return In(Wide) ? 2 : 1;
}

// Line as valid UTF-8 (each invalid byte as \xHH), and the blanks (tabs
// where it has tabs) that take a caret under the byte at Before.
void ShowUtf8Line(const std::string& Line, size_t Before, std::string& Shown, std::string& Caret) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  for (size_t I = 0; I < Line.size();) {
    const qvx::TQVXKTUtf8Char C = qvx::QVXKTDecodeUtf8(Line, I);
    int Cells;
    if (C.Valid) {
      Shown.append(Line, I, static_cast<size_t>(C.Length));
      Cells = Line[I] == '\t' ? -1 : DisplayWidth(C.Code);
    } else {
      const auto B = static_cast<unsigned char>(Line[I]);
      Shown += {'\\', 'x', Hex[B >> 4], Hex[B & 15]};
      Cells = 4;
    }
    if (I < Before) {
      if (Cells < 0)
        Caret += '\t';
      else
        Caret.append(static_cast<size_t>(Cells), ' ');
    }
    I += static_cast<size_t>(C.Length);
  }
}

}  // namespace

std::string ReportSyntaxError(const std::string& Expression, const std::string& Message, qvx::TQVXKTTextKind Kind) {
  std::string Out = Message + "\n";
  const qvx::TQVXKTSyntaxErrorPlace Place = qvx::QVXKTLocateSyntaxError(Expression, Kind);
  if (!Place.Failed) return Out;
  // The failing line, and under it blanks (tabs where it has tabs, one per
  // character rather than per byte of UTF-8) up to the caret.
  const size_t LineStart = Place.Offset == 0 ? 0 : Expression.rfind('\n', Place.Offset - 1) + 1;  // npos + 1 is 0
  size_t LineEnd = Expression.find('\n', LineStart);
  LineEnd = std::min({LineEnd, Expression.find('\0', LineStart), Expression.size()});
  const std::string Line = Expression.substr(LineStart, LineEnd - LineStart);
  if (Kind == qvx::TQVXKTTextKind::Utf8) {
    std::string Shown, Caret;
    ShowUtf8Line(Line, Place.Offset - LineStart, Shown, Caret);
    return Out + "  " + Shown + "\n  " + Caret + "^\n" + CodeHint(Expression, Place, Kind);
  }
  std::string Caret;
  for (size_t I = LineStart; I < CharacterStart(Expression, Place.Offset); ++I)
    if (!ContinuesUtf8(Expression[I])) Caret += Expression[I] == '\t' ? '\t' : ' ';
  Out += "  " + Line + "\n  " + Caret + "^\n";
  return Out + CodeHint(Expression, Place, Kind);
}

}  // namespace qvxgrep
