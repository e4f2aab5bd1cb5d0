#include "SyntaxReport.h"

#include <algorithm>
#include <iterator>

#include <qvx/language/ExpressionTokens.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/QVXREFINETokens.h>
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

// Text as one shell word: between apostrophes unless it holds one.
std::string ShellWord(const std::string& Text) {
  if (Text.find('\'') != std::string::npos) return Text;
  return "'" + Text + "'";
}

bool IsKeywordToken(int32_t Code) {
  return Code == qvx::QVX_TOKEN_AND || Code == qvx::QVX_TOKEN_OR || Code == qvx::QVX_TOKEN_NOT ||
         Code == qvx::QVX_TOKEN_NEAR;
}

bool IsTermToken(int32_t Code) {
  return Code == qvx::QVX_TOKEN_WORD || Code == qvx::QVX_TOKEN_PHRASE || Code == qvx::QVX_TOKEN_LITERAL;
}

// Expression with the bytes from Offset, Length long, replaced by With.
std::string Replaced(const std::string& Expression, size_t Offset, size_t Length, const std::string& With) {
  return Expression.substr(0, Offset) + With + Expression.substr(Offset + Length);
}

// Two terms side by side: a phrase was meant, or both words.
std::string TwoTermsHint(const std::string& Expression, const qvx::TQVXKTSyntaxErrorPlace& Place,
                         qvx::TQVXKTTextKind Kind) {
  if (!IsTermToken(Place.Previous) || !IsTermToken(Place.Token)) return {};
  const size_t Start = Place.PreviousOffset, End = Place.Offset + Place.Length;
  const std::string First = Expression.substr(Start, Place.PreviousLength);
  const std::string Second = Expression.substr(Place.Offset, Place.Length);
  std::string Hint = "qvxgrep: hint: two terms side by side need an operator between them; ";
  if (Place.Previous == qvx::QVX_TOKEN_WORD && Place.Token == qvx::QVX_TOKEN_WORD) {
    // The words with what stands between them, as a phrase.
    const qvx::TQVXKTQuotedTerm Quoted = qvx::QVXKTQuoteTerm(Expression.substr(Start, End - Start), Kind);
    if (!Quoted.Failed())
      Hint += "quote them to search the phrase, " + ShellWord(Replaced(Expression, Start, End - Start, Quoted.Text)) +
              ", or ";
  }
  return Hint + "join them with AND to search for both, " +
         ShellWord(Replaced(Expression, Start, End - Start, First + " AND " + Second)) + "\n";
}

// A keyword meant as a word: alone, or where a term was due.
std::string KeywordHint(const std::string& Expression, const qvx::TQVXKTSyntaxErrorPlace& Place,
                        qvx::TQVXKTTextKind Kind) {
  size_t Offset, Length;
  if (IsKeywordToken(Place.Token) && !IsTermToken(Place.Previous) && Place.Previous != ')') {
    Offset = Place.Offset, Length = Place.Length;
  } else if (IsKeywordToken(Place.Previous) && (Place.Token == qvx::QVX_TOKEN_END || Place.Token == ')') &&
             std::all_of(Expression.begin(), Expression.begin() + static_cast<ptrdiff_t>(Place.PreviousOffset),
                         [](char C) { return IsBlank(C) || C == '('; })) {
    // Only a keyword that begins the expression: "foo AND" is cut short.
    Offset = Place.PreviousOffset, Length = Place.PreviousLength;
  } else {
    return {};
  }
  const std::string Word = Expression.substr(Offset, Length);
  const qvx::TQVXKTQuotedTerm Quoted = qvx::QVXKTQuoteTerm(Word, Kind);
  std::string Upper = Word;
  for (char& C : Upper)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return "qvxgrep: hint: " + Word + " is read as the operator " + Upper +
         "; to search for the word, quote it: " + ShellWord(Replaced(Expression, Offset, Length, Quoted.Text)) + "\n";
}

// Expression with each closed phrase, its quotes included, and each
// /.../ term as blanks: what stands between quotes is text, whatever it
// looks like, and what stands between slashes is meant as a regex.
std::string OutsidePhrases(const std::string& Expression) {
  std::string Bare = Expression;
  for (const qvx::TQVXKTExpressionToken& T : qvx::QVXKTExpressionTokens(Expression))
    if ((T.Code == qvx::QVX_TOKEN_REGEX || T.Code == qvx::QVX_TOKEN_PERL_REGEX) && T.Offset + T.Length <= Bare.size())
      std::fill_n(Bare.begin() + static_cast<ptrdiff_t>(T.Offset), T.Length, ' ');
  for (size_t I = 0; I < Bare.size(); ++I) {
    if (!qvx::QVXKTIsQuoteMark(static_cast<unsigned char>(Bare[I]))) continue;
    const size_t Close = Bare.find(Bare[I], I + 1);
    if (Close == std::string::npos) break;
    std::fill(Bare.begin() + static_cast<ptrdiff_t>(I), Bare.begin() + static_cast<ptrdiff_t>(Close) + 1, ' ');
    I = Close;
  }
  return Bare;
}

}  // namespace

std::string RegularExpressionSyntax(const std::string& Typed) {
  const std::string Expression = OutsidePhrases(Typed);
  const size_t N = Expression.size();
  auto At = [&](size_t I) { return I < N ? Expression[I] : '\0'; };
  auto Operand = [](char C) { return C == '\0' || C == '(' || C == '|' || IsBlank(C); };
  // The constructs most often typed, most telling first.
  for (size_t I = 0; I + 1 < N; ++I)
    if (Expression[I] == '.' && (At(I + 1) == '*' || At(I + 1) == '+' || At(I + 1) == '?'))
      return Expression.substr(I, 2);
  for (size_t I = 0; I < N; ++I) {
    const char C = Expression[I], Before = I > 0 ? Expression[I - 1] : '\0';
    if (C == '^' && Operand(Before) && At(I + 1) != '\0' && !IsBlank(At(I + 1))) return "^";
    if (C == '$' && I > 0 && !IsBlank(Before) && (Operand(At(I + 1)) || At(I + 1) == ')')) return "$";
    if (C == '[' && Expression.find(']', I + 2) != std::string::npos) {
      const size_t Close = Expression.find(']', I + 2);
      return Expression.substr(I, Close - I + 1);
    }
    if (C == '\\' && std::string_view("bBwWsSd.()[]{}|*+?^$").find(At(I + 1)) != std::string_view::npos)
      return Expression.substr(I, 2);
    if (C == ')' && (At(I + 1) == '?' || At(I + 1) == '*' || At(I + 1) == '+')) {
      const size_t Open = Expression.rfind('(', I);
      return Open == std::string::npos ? Expression.substr(I, 2) : Expression.substr(Open, I + 2 - Open);
    }
    if (C == '{' && I > 0 && !IsBlank(Before) && At(I + 1) >= '0' && At(I + 1) <= '9') {
      const size_t Close = Expression.find('}', I);
      if (Close != std::string::npos) return Expression.substr(I, Close - I + 1);
    }
    if (C == '|' && I > 0 && !IsBlank(Before) && Before != ')' && At(I + 1) != '\0' && !IsBlank(At(I + 1)) &&
        At(I + 1) != '(')
      return "|";
  }
  return {};
}

std::string RegularExpressionWarning(const std::string& Typed, qvx::TQVXKTTextKind Kind) {
  const std::string Expression = OutsidePhrases(Typed);
  // Only a dot before a repeat compiles, as a search for other text: .* and
  // .? within a word (a dot, then any run of characters or one character;
  // file.* at a word's end is a wildcard term as meant), and .+ anywhere
  // (a word ending in a dot, AND what follows). The rest of the syntax does
  // not compile, and the error's hint says it.
  const size_t N = Expression.size();
  size_t At = std::string::npos;
  for (size_t I = 0; I + 2 < N && At == std::string::npos; ++I) {
    const char Repeat = Expression[I + 1], After = Expression[I + 2];
    if (Expression[I] != '.' || IsBlank(After)) continue;
    if (Repeat == '+' || ((Repeat == '*' || Repeat == '?') && After != ')' && After != '|')) At = I;
  }
  if (At == std::string::npos || qvx::QVXKTLocateSyntaxError(Typed, Kind).Failed) return {};
  const char Repeat = Expression[At + 1];
  return "'" + Expression.substr(At, 2) + "' in " + Typed +
         " is no regular expression: outside /.../ (or without -E) this searches for a dot" +
         (Repeat == '+' ? " and, by AND, what follows the +"
                        : std::string(" followed by ") +
                              (Repeat == '*' ? "any run of characters in the same word" : "any one character")) +
         "; for a regular expression use -E or write it between slashes (/.../); * is any run of characters in a "
         "word";
}

namespace {

// Regular-expression syntax where the expression failed.
std::string RegularExpressionHint(const std::string& Expression) {
  const std::string Syntax = RegularExpressionSyntax(Expression);
  if (Syntax.empty()) return {};
  return "qvxgrep: hint: '" + Syntax +
         "' is regular-expression syntax, a regular expression only with -E or between slashes (/.../): use * for "
         "any run of characters in a word, or quote the text (or use -F) to search it as written\n";
}

// The first line: where, counted as the user sees the expression, and what
// was expected there; the parser's own line when nothing more is known.
std::string FirstLine(const std::string& Message, const qvx::TQVXKTSyntaxErrorPlace& Place) {
  if (!Place.Failed || Place.Expected.empty()) return Message + "\n";
  return qvx::QVXKTSyntaxErrorLine(Place) + "\n";
}

// The hints that apply, the most specific one alone.
std::string Hints(const std::string& Expression, const qvx::TQVXKTSyntaxErrorPlace& Place, qvx::TQVXKTTextKind Kind) {
  if (std::string Hint = RegularExpressionHint(Expression); !Hint.empty()) return Hint;
  if (std::string Hint = KeywordHint(Expression, Place, Kind); !Hint.empty()) return Hint;
  if (std::string Hint = TwoTermsHint(Expression, Place, Kind); !Hint.empty()) return Hint;
  return CodeHint(Expression, Place, Kind);
}

}  // namespace

std::string ReportSyntaxError(const std::string& Expression, const std::string& Message, qvx::TQVXKTTextKind Kind) {
  const qvx::TQVXKTSyntaxErrorPlace Place = qvx::QVXKTLocateSyntaxError(Expression, Kind);
  std::string Out = FirstLine(Message, Place);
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
    return Out + "  " + Shown + "\n  " + Caret + "^\n" + Hints(Expression, Place, Kind);
  }
  std::string Caret;
  for (size_t I = LineStart; I < CharacterStart(Expression, Place.Offset); ++I)
    if (!ContinuesUtf8(Expression[I])) Caret += Expression[I] == '\t' ? '\t' : ' ';
  Out += "  " + Line + "\n  " + Caret + "^\n";
  return Out + Hints(Expression, Place, Kind);
}

}  // namespace qvxgrep
