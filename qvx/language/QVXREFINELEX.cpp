#include <qvx/language/QVXREFINELEX.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include <qvx/language/WildcardTerm.h>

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
// The tables below are laid out by hand, a state or a rule to a line.
// clang-format off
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
// clang-format on

constexpr int32_t BeginStates = 2;
constexpr int32_t WordRule = 1;
constexpr int32_t FirstPhraseRule = 2, LastPhraseRule = 3;

constexpr TYLexTables LexTables{RuleList, RuleList, Transitions, States};
static_assert(YYLexTablesValid(LexTables, BeginStates));

constexpr bool SameChars(const TYCharSet& A, const TYCharSet& B) {
  for (int I = 0; I < 4; ++I)
    if (A.Bits[I] != B.Bits[I]) return false;
  return true;
}

// The characters on which State goes on.
constexpr TYCharSet CharsOnFrom(int32_t State) {
  TYCharSet All;
  for (int32_t I = States[State].TransitionFirst; I <= States[State].TransitionLast; ++I)
    All = All | Transitions[I - 1].Chars;
  return All;
}

// Every character but the zero character begins a match, so the engine's
// default action (echo the character to the output) never runs: the output
// holds messages only.
static_assert(SameChars(CharsOnFrom(0), TYCharSet::AnyButZero()));

// The state State goes to on C, -1 where the DFA stops.
constexpr int32_t Next(int32_t State, unsigned char C) {
  for (int32_t I = States[State].TransitionFirst; I <= States[State].TransitionLast; ++I)
    if (Transitions[I - 1].Chars.Contains(C)) return Transitions[I - 1].State;
  return -1;
}

// Whether a match of one of the rules First to Last can end in State. The
// begin states hold rule 1 as an empty match, which is never chosen.
constexpr bool Ends(int32_t State, int32_t First, int32_t Last) {
  if (State < BeginStates) return false;
  for (int32_t I = States[State].MatchFirst; I <= States[State].MatchLast; ++I)
    if (RuleList[I - 1] >= First && RuleList[I - 1] <= Last) return true;
  return false;
}

// The word characters as the tables have them: those on which the begin
// state goes to where a word ends.
constexpr TYCharSet WordCharsOfTables() {
  TYCharSet Chars;
  for (int C = 1; C < 256; ++C)
    if (Ends(Next(0, static_cast<unsigned char>(C)), WordRule, WordRule)) Chars.Include(static_cast<unsigned char>(C));
  return Chars;
}

constexpr TYCharSet TableWordChars = WordCharsOfTables();

// A word goes on over exactly the characters it begins with: every state
// where a word ends goes on those, and nothing else, to where a word ends.
// So a text of word characters is one word, and the character after it
// ends it unless it is one.
constexpr bool WordsGoOnOverWordChars() {
  for (int32_t S = BeginStates; S < static_cast<int32_t>(std::size(States)); ++S) {
    if (!Ends(S, WordRule, WordRule)) continue;
    if (!SameChars(CharsOnFrom(S), TableWordChars)) return false;
    for (int C = 1; C < 256; ++C)
      if (TableWordChars.Contains(static_cast<unsigned char>(C)) &&
          !Ends(Next(S, static_cast<unsigned char>(C)), WordRule, WordRule))
        return false;
  }
  return true;
}
static_assert(WordsGoOnOverWordChars());

// Both wildcards may stand in a bare word.
static_assert(TableWordChars.Contains(static_cast<unsigned char>(QVXKT_WILDCARD_ANY)) &&
              TableWordChars.Contains(static_cast<unsigned char>(QVXKT_WILDCARD_ONE)));

constexpr char QuoteMarks[] = {'"', '\''};

// What QVXKTQuoteTerm relies on for the mark Q: from the begin state, Q
// opens a phrase; the phrase goes on over every byte but the zero byte and
// Q, and Q closes it, at once or after any of them, in a state where a
// phrase ends and the DFA stops (so the match is the whole phrase, and the
// rule's action takes the text between the marks).
constexpr bool MarkQuotesEveryOtherByte(unsigned char Q) {
  const int32_t Open = Next(0, Q);
  if (Open < 0 || Ends(Open, FirstPhraseRule, LastPhraseRule)) return false;
  auto ClosesHere = [](int32_t S) { return Ends(S, FirstPhraseRule, LastPhraseRule) && CharsOnFrom(S).Empty(); };
  if (!ClosesHere(Next(Open, Q))) return false;
  const int32_t Inside = Next(Open, 'x');
  if (Inside < 0 || Ends(Inside, FirstPhraseRule, LastPhraseRule) || !ClosesHere(Next(Inside, Q))) return false;
  for (int C = 1; C < 256; ++C) {
    if (C == Q) continue;
    if (Next(Open, static_cast<unsigned char>(C)) != Inside || Next(Inside, static_cast<unsigned char>(C)) != Inside)
      return false;
  }
  return true;
}

// Whether a phrase can end anywhere the DFA goes from State.
constexpr bool ReachesPhraseEnd(int32_t State) {
  bool Seen[std::size(States)] = {};
  int32_t Pending[std::size(States)] = {State};
  int32_t Count = 1;
  Seen[State] = true;
  while (Count > 0) {
    const int32_t S = Pending[--Count];
    if (Ends(S, FirstPhraseRule, LastPhraseRule)) return true;
    for (int32_t I = States[S].TransitionFirst; I <= States[S].TransitionLast; ++I) {
      const int32_t To = Transitions[I - 1].State;
      if (!Seen[To]) {
        Seen[To] = true;
        Pending[Count++] = To;
      }
    }
  }
  return false;
}

// The quote marks are exactly the characters with which a phrase begins.
constexpr bool QuoteMarksOpenThePhrases() {
  for (int C = 1; C < 256; ++C) {
    bool Mark = false;
    for (char Q : QuoteMarks) Mark = Mark || static_cast<unsigned char>(Q) == C;
    const int32_t S = Next(0, static_cast<unsigned char>(C));
    if (Mark ? !MarkQuotesEveryOtherByte(static_cast<unsigned char>(C)) : S >= 0 && ReachesPhraseEnd(S)) return false;
  }
  return true;
}
static_assert(QuoteMarksOpenThePhrases());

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

bool QVXKTIsWordChar(unsigned char C) { return TableWordChars.Contains(C); }

bool QVXKTIsQuoteMark(unsigned char C) {
  return std::find(std::begin(QuoteMarks), std::end(QuoteMarks), static_cast<char>(C)) != std::end(QuoteMarks);
}

bool QVXKTIsKeyword(std::string_view Word) { return TQVXREFINELEXLex::KeywordToken(Word) != 0; }

TQVXKTQuotedTerm QVXKTQuoteTerm(std::string_view Term) {
  auto Refused = [](std::string Why) { return TQVXKTQuotedTerm{std::string(), std::move(Why)}; };
  auto TooLong = [&](const char* What, size_t Limit) {
    return Refused("term too long: " + std::to_string(Term.size()) + " characters, and " + What + " holds at most " +
                   std::to_string(Limit));
  };
  if (Term.find('\0') != std::string_view::npos)
    return Refused("a term cannot hold a zero byte: it ends the expression");
  const bool Word = !Term.empty() && std::all_of(Term.begin(), Term.end(),
                                                 [](char C) { return QVXKTIsWordChar(static_cast<unsigned char>(C)); });
  if (Word && !QVXKTIsKeyword(Term)) {
    if (Term.size() > QVXKT_MAX_WORD_LENGTH) return TooLong("a word", QVXKT_MAX_WORD_LENGTH);
    return {std::string(Term), std::string()};
  }
  for (const char Mark : QuoteMarks) {
    if (Term.find(Mark) != std::string_view::npos) continue;
    if (Term.size() > QVXKT_MAX_PHRASE_LENGTH) return TooLong("a phrase", QVXKT_MAX_PHRASE_LENGTH);
    std::string Text;
    Text.reserve(Term.size() + 2);
    Text += Mark;
    Text += Term;
    Text += Mark;
    return {std::move(Text), std::string()};
  }
  return Refused("a term cannot hold both quotation marks, \" and ': a phrase cannot hold its own");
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
    case 5: break;  // white space: on with the next match
    case 6: returnc(Text[0]); break;
  }
}

}  // namespace qvx
