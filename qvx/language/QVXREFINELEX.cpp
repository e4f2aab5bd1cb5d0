#include <qvx/language/QVXREFINELEX.h>

#include <array>

namespace qvx {

namespace {

constexpr TYCharSet WordChars = TYCharSet::Of("*.?_") | TYCharSet::Range('0', '9') | TYCharSet::Range('A', 'Z') |
                                TYCharSet::Range('a', 'z') | TYCharSet::Range(192, 255);
constexpr TYCharSet TabFfCr = TYCharSet::Of("\t\f\r");
constexpr TYCharSet WhiteSpace = TYCharSet::Of(" \t\n\f\r");
constexpr TYCharSet DoubleQuote = TYCharSet::Single('"');
constexpr TYCharSet Apostrophe = TYCharSet::Single('\'');
constexpr TYCharSet OtherChars = TYCharSet::Range(1, 191) - WordChars - WhiteSpace - DoubleQuote - Apostrophe;

// Rule numbers that can end in each state; the mark and the match list are
// the same here. States share overlapping ranges of the one list.
constexpr int32_t RuleList[] = {
    1,        // 1: states 0, 1 (an empty match, never chosen) and 9
    1, 6,     // 2-3: state 2; 3: states 3, 4 and 8
    4, 5, 6,  // 4-6: state 5; 5-6: state 7; 5: state 6
    2,        // 7: state 11
    3,        // 8: state 13
};

constexpr TYLexTransition Transitions[] = {
    // 1-7: the begin states 0 and 1
    {WordChars, 2},
    {TYCharSet::Single(' '), 5},
    {TYCharSet::Single('\n'), 6},
    {TabFfCr, 7},
    {DoubleQuote, 3},
    {Apostrophe, 4},
    {OtherChars, 8},
    // 8: states 2 and 9, inside a word
    {WordChars, 9},
    // 9-10: states 3 and 10, inside a double-quoted phrase
    {TYCharSet::AnyButZero() - DoubleQuote, 10},
    {DoubleQuote, 11},
    // 11-12: states 4 and 12, inside a phrase between apostrophes
    {TYCharSet::AnyButZero() - Apostrophe, 12},
    {Apostrophe, 13},
};

// Ranges of the lists above, 1-based; 1, 0 is an empty range.
constexpr TYLexState States[] = {
    // marks  matches  transitions
    {1, 1,    1, 1,    1, 7},    // 0: begin, away from a line start
    {1, 1,    1, 1,    1, 7},    // 1: begin, at a line start
    {2, 3,    2, 3,    8, 8},    // 2: one word character
    {3, 3,    3, 3,    9, 10},   // 3: "
    {3, 3,    3, 3,    11, 12},  // 4: '
    {4, 6,    4, 6,    1, 0},    // 5: blank
    {5, 5,    5, 5,    1, 0},    // 6: line feed
    {5, 6,    5, 6,    1, 0},    // 7: tab, form feed, carriage return
    {3, 3,    3, 3,    1, 0},    // 8: any other character
    {1, 1,    1, 1,    8, 8},    // 9: two or more word characters
    {1, 0,    1, 0,    9, 10},   // 10: inside "..."
    {7, 7,    7, 7,    1, 0},    // 11: "..." closed
    {1, 0,    1, 0,    11, 12},  // 12: inside '...'
    {8, 8,    8, 8,    1, 0},    // 13: '...' closed
};

constexpr TYLexTables LexTables{RuleList, RuleList, Transitions, States};
static_assert(YYLexTablesValid(LexTables, 2));

// Every character but the zero character begins a match, so the engine's
// default action (echo the character to the output) never runs: the output
// holds messages only.
constexpr bool BeginCoversAllButZero() {
  TYCharSet All;
  for (int32_t I = States[0].TransitionFirst; I <= States[0].TransitionLast; ++I) All = All | Transitions[I - 1].Chars;
  const TYCharSet Want = TYCharSet::AnyButZero();
  for (int I = 0; I < 4; ++I)
    if (All.Bits[I] != Want.Bits[I]) return false;
  return true;
}
static_assert(BeginCoversAllButZero());

// In ascending order of character codes, for the binary search.
constexpr std::array<std::string_view, 4> Keywords = {"AND", "NEAR", "NOT", "OR"};
constexpr std::array<int32_t, 4> KeywordTokens = {QVX_TOKEN_AND, QVX_TOKEN_NEAR, QVX_TOKEN_NOT, QVX_TOKEN_OR};

int CompareCodes(std::string_view A, std::string_view B) {
  const size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I) {
    const auto CA = static_cast<unsigned char>(A[I]), CB = static_cast<unsigned char>(B[I]);
    if (CA != CB) return CA < CB ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

}  // namespace

const TYLexTables& TQVXREFINELEXLex::Tables() { return LexTables; }

int32_t TQVXREFINELEXLex::yylex() { return yydrive(LexTables); }

int32_t TQVXREFINELEXLex::KeywordToken(std::string_view Word) {
  // No keyword is longer than four characters; longer words need no copy.
  if (Word.empty() || Word.size() > 4) return 0;
  char Upper[4];
  for (size_t I = 0; I < Word.size(); ++I) {
    const char C = Word[I];
    Upper[I] = C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
  }
  const std::string_view Key(Upper, Word.size());
  int Low = 1, High = static_cast<int>(Keywords.size());
  while (Low <= High) {
    const int Middle = Low + (High - Low) / 2;
    const int C = CompareCodes(Key, Keywords[static_cast<size_t>(Middle - 1)]);
    if (C == 0) return KeywordTokens[static_cast<size_t>(Middle - 1)];
    if (C > 0)
      Low = Middle + 1;
    else
      High = Middle - 1;
  }
  return 0;
}

void TQVXREFINELEXLex::yyaction(int32_t Rule) {
  if (MatchTooLong()) {
    SetErrorText("token too long");
    returnn(QVX_TOKEN_ERROR);
    return;
  }
  const std::string_view Text(yytext.data(), GetTextLen());
  switch (Rule) {
    case 1:
      if (const int32_t Token = KeywordToken(Text)) {
        returnn(Token);
      } else {
        yylval.Text.Assign(Text);
        returnn(QVX_TOKEN_WORD);
      }
      break;
    case 2:
    case 3:
      yylval.Text.Assign(Text.substr(1, Text.size() - 2));
      returnn(QVX_TOKEN_PHRASE);
      break;
    case 4:
    case 5:
      break;  // white space: on with the next match
    case 6:
      returnc(Text[0]);
      break;
  }
}

}  // namespace qvx
