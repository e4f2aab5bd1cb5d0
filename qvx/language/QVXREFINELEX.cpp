#include <qvx/language/QVXREFINELEX.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include <qvx/language/WildcardTerm.h>
#include <qvx/platform/Utf8.h>
#include <qvx/platform/WordChar.h>

namespace qvx {

namespace {

// The word characters of each text kind. Under single-byte text the codes
// 192 to 255 are letters of the Latin sets and 128 to 191 stand alone, as
// punctuation and symbols; under UTF-8 every byte from 128 up belongs to a
// word, so that a character written in several bytes is never split and any
// letter of any script is part of a term.
constexpr TYCharSet AsciiWordChars =
    TYCharSet::Of("*.?_") | TYCharSet::Range('0', '9') | TYCharSet::Range('A', 'Z') | TYCharSet::Range('a', 'z');
constexpr TYCharSet SingleByteWordChars = AsciiWordChars | TYCharSet::Range(192, 255);
constexpr TYCharSet Utf8WordChars = AsciiWordChars | TYCharSet::Range(128, 255);
constexpr TYCharSet TabFfCr = TYCharSet::Of("\t\f\r");
constexpr TYCharSet WhiteSpace = TYCharSet::Of(" \t\n\f\r");
constexpr TYCharSet DoubleQuote = TYCharSet::Single('"');
constexpr TYCharSet Apostrophe = TYCharSet::Single('\'');
constexpr TYCharSet Hyphen = TYCharSet::Single('-');
constexpr TYCharSet Backslash = TYCharSet::Single('\\');

constexpr TYCharSet OtherCharsBeside(const TYCharSet& WordChars) {
  return TYCharSet::AnyButZero() - WordChars - WhiteSpace - DoubleQuote - Apostrophe;
}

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

// The transitions for the word characters WordChars; the two kinds differ
// only here, so both share the states and the rule lists.
constexpr std::array<TYLexTransition, 18> TransitionsFor(const TYCharSet& WordChars) {
  return {{
      // 1-7: the begin states 0 and 1
      {WordChars, 2},
      {TYCharSet::Single(' '), 5},
      {TYCharSet::Single('\n'), 6},
      {TabFfCr, 7},
      {DoubleQuote, 3},
      {Apostrophe, 4},
      {OtherCharsBeside(WordChars), 8},
      // 8-9: states 2 and 9, inside a word
      {WordChars, 9},
      {Hyphen, 14},
      // 10-12: states 3 and 10, inside a double-quoted phrase
      {TYCharSet::AnyButZero() - DoubleQuote - Backslash, 10},
      {DoubleQuote, 11},
      {Backslash, 15},
      // 13-15: states 4 and 12, inside a phrase between apostrophes
      {TYCharSet::AnyButZero() - Apostrophe - Backslash, 12},
      {Apostrophe, 13},
      {Backslash, 16},
      // 16: state 14, a hyphen inside a word
      {WordChars, 9},
      // 17-18: states 15 and 16, the byte after a backslash in a phrase,
      // which never closes it
      {TYCharSet::AnyButZero(), 10},
      {TYCharSet::AnyButZero(), 12},
  }};
}

constexpr std::array<TYLexTransition, 18> SingleByteTransitions = TransitionsFor(SingleByteWordChars);
constexpr std::array<TYLexTransition, 18> Utf8Transitions = TransitionsFor(Utf8WordChars);

// Ranges of the lists above, 1-based; 1, 0 is an empty range.
constexpr TYLexState States[] = {
    // marks  matches  transitions
    {1, 1,    1, 1,    1, 7},    // 0: begin, away from a line start
    {1, 1,    1, 1,    1, 7},    // 1: begin, at a line start
    {2, 3,    2, 3,    8, 9},    // 2: one word character
    {3, 3,    3, 3,    10, 12},  // 3: "
    {3, 3,    3, 3,    13, 15},  // 4: '
    {4, 6,    4, 6,    1, 0},    // 5: blank
    {5, 5,    5, 5,    1, 0},    // 6: line feed
    {5, 6,    5, 6,    1, 0},    // 7: tab, form feed, carriage return
    {3, 3,    3, 3,    1, 0},    // 8: any other character
    {1, 1,    1, 1,    8, 9},    // 9: two or more word characters
    {1, 0,    1, 0,    10, 12},  // 10: inside "..."
    {7, 7,    7, 7,    1, 0},    // 11: "..." closed
    {1, 0,    1, 0,    13, 15},  // 12: inside '...'
    {8, 8,    8, 8,    1, 0},    // 13: '...' closed
    {1, 0,    1, 0,    16, 16},  // 14: a word, then a hyphen: no match ends here
    {1, 0,    1, 0,    17, 17},  // 15: a backslash inside "..."
    {1, 0,    1, 0,    18, 18},  // 16: a backslash inside '...'
};
// clang-format on

constexpr int32_t BeginStates = 2;
constexpr int32_t WordRule = 1;
constexpr int32_t FirstPhraseRule = 2, LastPhraseRule = 3;

constexpr TYLexTables SingleByteTables{RuleList, RuleList, SingleByteTransitions, States};
constexpr TYLexTables Utf8Tables{RuleList, RuleList, Utf8Transitions, States};
static_assert(YYLexTablesValid(SingleByteTables, BeginStates) && YYLexTablesValid(Utf8Tables, BeginStates));

constexpr bool SameChars(const TYCharSet& A, const TYCharSet& B) {
  for (int I = 0; I < 4; ++I)
    if (A.Bits[I] != B.Bits[I]) return false;
  return true;
}

// The checks below hold for the tables of either kind; each is asserted for
// both.

// The characters on which State goes on.
constexpr TYCharSet CharsOnFrom(const TYLexTables& T, int32_t State) {
  TYCharSet All;
  for (int32_t I = T.States[State].TransitionFirst; I <= T.States[State].TransitionLast; ++I)
    All = All | T.Transitions[I - 1].Chars;
  return All;
}

// Every character but the zero character begins a match, so the engine's
// default action (echo the character to the output) never runs: the output
// holds messages only.
static_assert(SameChars(CharsOnFrom(SingleByteTables, 0), TYCharSet::AnyButZero()) &&
              SameChars(CharsOnFrom(Utf8Tables, 0), TYCharSet::AnyButZero()));

// The state State goes to on C, -1 where the DFA stops.
constexpr int32_t Next(const TYLexTables& T, int32_t State, unsigned char C) {
  for (int32_t I = T.States[State].TransitionFirst; I <= T.States[State].TransitionLast; ++I)
    if (T.Transitions[I - 1].Chars.Contains(C)) return T.Transitions[I - 1].State;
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
constexpr TYCharSet WordCharsOfTables(const TYLexTables& T) {
  TYCharSet Chars;
  for (int C = 1; C < 256; ++C)
    if (Ends(Next(T, 0, static_cast<unsigned char>(C)), WordRule, WordRule))
      Chars.Include(static_cast<unsigned char>(C));
  return Chars;
}

constexpr TYCharSet SingleByteTableWordChars = WordCharsOfTables(SingleByteTables);
constexpr TYCharSet Utf8TableWordChars = WordCharsOfTables(Utf8Tables);

// Whether nothing ends in State: no rule's match, not even an empty one.
constexpr bool EndsNothing(int32_t State) { return States[State].MatchFirst > States[State].MatchLast; }

// A word goes on over exactly the characters it begins with, and over a
// hyphen that one of them follows: every state where a word ends goes on
// those to where a word ends, and on a hyphen to a state where nothing ends
// and only a word character goes on, to where a word ends again. So a text
// of word characters is one word, a hyphen is part of it only between two,
// and the character after it ends it unless it is one.
constexpr bool WordsGoOnOverWordChars(const TYLexTables& T) {
  const TYCharSet Chars = WordCharsOfTables(T);
  if (Chars.Contains('-')) return false;
  auto GoesOnToWordEnd = [&T, &Chars](int32_t S) {
    if (!SameChars(CharsOnFrom(T, S) - Hyphen, Chars)) return false;
    for (int C = 1; C < 256; ++C)
      if (Chars.Contains(static_cast<unsigned char>(C)) &&
          !Ends(Next(T, S, static_cast<unsigned char>(C)), WordRule, WordRule))
        return false;
    return true;
  };
  for (int32_t S = BeginStates; S < static_cast<int32_t>(std::size(States)); ++S) {
    if (!Ends(S, WordRule, WordRule)) continue;
    if (!GoesOnToWordEnd(S) || !CharsOnFrom(T, S).Contains('-')) return false;
    const int32_t AfterHyphen = Next(T, S, '-');
    if (!EndsNothing(AfterHyphen) || CharsOnFrom(T, AfterHyphen).Contains('-') || !GoesOnToWordEnd(AfterHyphen))
      return false;
  }
  return true;
}
static_assert(WordsGoOnOverWordChars(SingleByteTables) && WordsGoOnOverWordChars(Utf8Tables));

// Both wildcards may stand in a bare word.
static_assert(SingleByteTableWordChars.Contains(static_cast<unsigned char>(QVXKT_WILDCARD_ANY)) &&
              SingleByteTableWordChars.Contains(static_cast<unsigned char>(QVXKT_WILDCARD_ONE)));

// The UTF-8 words are the single-byte words and every byte from 128 up: a
// text that is a word under single-byte rules is one under UTF-8, which is
// what lets QVXKTQuoteTerm write a term that both read back alike.
static_assert(SameChars(Utf8TableWordChars, SingleByteTableWordChars | TYCharSet::Range(128, 255)) &&
              SameChars(SingleByteTableWordChars - Utf8TableWordChars, TYCharSet{}));

constexpr char QuoteMarks[] = {'"', '\''};

// What QVXKTQuoteTerm relies on for the mark Q: from the begin state, Q
// opens a phrase; the phrase goes on over every byte but the zero byte, Q
// and the backslash, and Q closes it, at once or after any of them, in a
// state where a phrase ends and the DFA stops (so the match is the whole
// phrase, and the rule's action takes the text between the marks). A
// backslash goes to a state where nothing ends, from which every byte but
// the zero byte, Q included, goes on inside: the pair is the rule action's
// to read (an escape or a backslash standing for itself).
constexpr bool MarkQuotesEveryOtherByte(const TYLexTables& T, unsigned char Q) {
  const int32_t Open = Next(T, 0, Q);
  if (Open < 0 || Ends(Open, FirstPhraseRule, LastPhraseRule)) return false;
  auto ClosesHere = [&T](int32_t S) { return Ends(S, FirstPhraseRule, LastPhraseRule) && CharsOnFrom(T, S).Empty(); };
  if (!ClosesHere(Next(T, Open, Q))) return false;
  const int32_t Inside = Next(T, Open, 'x');
  if (Inside < 0 || Ends(Inside, FirstPhraseRule, LastPhraseRule) || !ClosesHere(Next(T, Inside, Q))) return false;
  const int32_t Escape = Next(T, Inside, '\\');
  if (Escape < 0 || Escape == Inside || !EndsNothing(Escape) || Next(T, Open, '\\') != Escape) return false;
  for (int C = 1; C < 256; ++C) {
    if (Next(T, Escape, static_cast<unsigned char>(C)) != Inside) return false;
    if (C == Q || C == '\\') continue;
    if (Next(T, Open, static_cast<unsigned char>(C)) != Inside ||
        Next(T, Inside, static_cast<unsigned char>(C)) != Inside)
      return false;
  }
  return true;
}

// Whether a phrase can end anywhere the DFA goes from State.
constexpr bool ReachesPhraseEnd(const TYLexTables& T, int32_t State) {
  bool Seen[std::size(States)] = {};
  int32_t Pending[std::size(States)] = {State};
  int32_t Count = 1;
  Seen[State] = true;
  while (Count > 0) {
    const int32_t S = Pending[--Count];
    if (Ends(S, FirstPhraseRule, LastPhraseRule)) return true;
    for (int32_t I = T.States[S].TransitionFirst; I <= T.States[S].TransitionLast; ++I) {
      const int32_t To = T.Transitions[I - 1].State;
      if (!Seen[To]) {
        Seen[To] = true;
        Pending[Count++] = To;
      }
    }
  }
  return false;
}

// The quote marks are exactly the characters with which a phrase begins.
constexpr bool QuoteMarksOpenThePhrases(const TYLexTables& T) {
  for (int C = 1; C < 256; ++C) {
    bool Mark = false;
    for (char Q : QuoteMarks) Mark = Mark || static_cast<unsigned char>(Q) == C;
    const int32_t S = Next(T, 0, static_cast<unsigned char>(C));
    if (Mark ? !MarkQuotesEveryOtherByte(T, static_cast<unsigned char>(C)) : S >= 0 && ReachesPhraseEnd(T, S))
      return false;
  }
  return true;
}
static_assert(QuoteMarksOpenThePhrases(SingleByteTables) && QuoteMarksOpenThePhrases(Utf8Tables));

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

// Whether the character ending just before At and the one beginning at At
// are both letters, digits or connector punctuation, as the text's kind
// reads words: a hyphen between two such is part of the word. The scanner's
// tables let a hyphen follow any word character and be followed by any;
// the wildcards and the dot are not letters, and under UTF-8 a character of
// several bytes is read whole (a dash or a guillemet is no letter).
bool JoinsWords(std::string_view Text, size_t Before, size_t After, TQVXKTTextKind Kind) {
  auto Letter = [&](size_t At) {
    const auto C = static_cast<unsigned char>(Text[At]);
    if (C < 128) return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
    if (Kind == TQVXKTTextKind::SingleByte) return C >= 192;
    const TQVXKTUtf8Char U = QVXKTDecodeUtf8(Text, QVXKTUtf8CharStart(Text, At));
    return U.Valid && QVXKTIsWordChar(U.Code);
  };
  return Letter(Before) && Letter(After);
}

// Where the word Text stops: at its first hyphen that does not join two
// letters or digits, else at its end.
size_t WordLength(std::string_view Text, TQVXKTTextKind Kind) {
  for (size_t I = Text.find('-'); I != std::string_view::npos; I = Text.find('-', I + 1))
    if (!JoinsWords(Text, I - 1, I + 1, Kind)) return I;
  return Text.size();
}

}  // namespace

const TYLexTables& TQVXREFINELEXLex::Tables(TQVXKTTextKind Kind) {
  return Kind == TQVXKTTextKind::SingleByte ? SingleByteTables : Utf8Tables;
}

int32_t TQVXREFINELEXLex::yylex() { return yydrive(Tables(FKind)); }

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

bool QVXKTIsWordChar(unsigned char C, TQVXKTTextKind Kind) {
  return (Kind == TQVXKTTextKind::SingleByte ? SingleByteTableWordChars : Utf8TableWordChars).Contains(C);
}

// The words of single-byte text are words of UTF-8 text too.
bool QVXKTIsWordChar(unsigned char C) { return SingleByteTableWordChars.Contains(C); }

bool QVXKTIsQuoteMark(unsigned char C) {
  return std::find(std::begin(QuoteMarks), std::end(QuoteMarks), static_cast<char>(C)) != std::end(QuoteMarks);
}

bool QVXKTIsKeyword(std::string_view Word) { return TQVXREFINELEXLex::KeywordToken(Word) != 0; }

bool QVXKTIsPhraseEscapable(unsigned char C) { return C == '*' || C == '?' || C == '"' || C == '\'' || C == '\\'; }

TQVXKTPhraseText QVXKTReadPhrase(std::string_view Written) {
  TQVXKTPhraseText Phrase;
  Phrase.Text.reserve(Written.size());
  for (size_t I = 0; I < Written.size(); ++I) {
    char C = Written[I];
    const bool Escape =
        C == '\\' && I + 1 < Written.size() && QVXKTIsPhraseEscapable(static_cast<unsigned char>(Written[I + 1]));
    if (Escape) C = Written[++I];
    if (C == QVXKT_WILDCARD_ANY || C == QVXKT_WILDCARD_ONE)
      (Escape ? Phrase.EscapedWildcard : Phrase.PlainWildcard) = true;
    Phrase.Text += C;
  }
  return Phrase;
}

namespace {

TQVXKTQuotedTerm WriteRegex(std::string_view Pattern, bool Perl) {
  auto Refused = [](std::string Why) { return TQVXKTQuotedTerm{std::string(), std::move(Why)}; };
  if (Pattern.find('\0') != std::string_view::npos)
    return Refused("a regular expression cannot hold a zero byte: it ends the expression");
  if (Pattern.find('\n') != std::string_view::npos)
    return Refused("a regular expression cannot hold a line feed: its term ends at the line's end");
  if (Pattern.size() > QVXKT_MAX_PHRASE_LENGTH)
    return Refused("regular expression too long: " + std::to_string(Pattern.size()) +
                   " bytes, and a term holds at most " + std::to_string(QVXKT_MAX_PHRASE_LENGTH));
  std::string Text = "/";
  for (size_t I = 0; I < Pattern.size(); ++I) {
    const char C = Pattern[I];
    if (C == '\\') {
      if (I + 1 == Pattern.size()) return Refused("a regular expression cannot end in a lone backslash");
      // An escape is kept whole, \/ too, which means / to either library.
      Text += C;
      Text += Pattern[++I];
      continue;
    }
    if (C == '/') Text += '\\';
    Text += C;
  }
  Text += Perl ? "/p" : "/";
  if (Text.size() > TYLex::MaxTextLen) return Refused("regular expression too long once its slashes are escaped");
  return {std::move(Text), std::string()};
}

}  // namespace

TQVXKTQuotedTerm QVXKTWriteTerm(std::string_view Term, TQVXKTTermKind Kind) {
  if (QVXKTIsRegexKind(Kind)) return WriteRegex(Term, Kind == TQVXKTTermKind::Perl);
  return QVXKTQuoteTerm(Term, Kind == TQVXKTTermKind::Literal);
}

TQVXKTQuotedTerm QVXKTWriteTerm(std::string_view Term, TQVXKTTermKind Kind, TQVXKTTextKind TextKind) {
  if (QVXKTIsRegexKind(Kind)) return WriteRegex(Term, Kind == TQVXKTTermKind::Perl);
  return QVXKTQuoteTerm(Term, TextKind, Kind == TQVXKTTermKind::Literal);
}

TQVXKTQuotedTerm QVXKTQuoteTerm(std::string_view Term, bool Literal) {
  return QVXKTQuoteTerm(Term, TQVXKTTextKind::SingleByte, Literal);
}

TQVXKTQuotedTerm QVXKTQuoteTerm(std::string_view Term, TQVXKTTextKind Kind, bool Literal) {
  // A literal without a wildcard is the plain term of the same text.
  Literal = Literal && QVXKTIsWildcardTerm(Term);
  auto Refused = [](std::string Why) { return TQVXKTQuotedTerm{std::string(), std::move(Why)}; };
  auto TooLong = [&](const char* What, size_t Limit) {
    return Refused("term too long: " + std::to_string(Term.size()) + " bytes, and " + What + " holds at most " +
                   std::to_string(Limit));
  };
  if (Term.find('\0') != std::string_view::npos)
    return Refused("a term cannot hold a zero byte: it ends the expression");
  const bool Word = !Term.empty() && std::all_of(Term.begin(), Term.end(), [Kind](char C) {
    return QVXKTIsWordChar(static_cast<unsigned char>(C), Kind);
  });
  if (Word && !Literal && !QVXKTIsKeyword(Term)) {
    if (Term.size() > QVXKT_MAX_WORD_LENGTH) return TooLong("a word", QVXKT_MAX_WORD_LENGTH);
    return {std::string(Term), std::string()};
  }
  // Between double quotes, unless only an apostrophe spares an escape. A
  // backslash is doubled only where it would escape what follows it (or
  // the closing mark), so that "C:\dir" stays as it is written.
  const char Mark = Term.find('"') != std::string_view::npos && Term.find('\'') == std::string_view::npos ? '\'' : '"';
  std::string Text;
  Text.reserve(Term.size() + 2);
  Text += Mark;
  for (size_t I = 0; I < Term.size(); ++I) {
    const char C = Term[I];
    const bool Escaped =
        C == Mark || (Literal && (C == QVXKT_WILDCARD_ANY || C == QVXKT_WILDCARD_ONE)) ||
        (C == '\\' && (I + 1 == Term.size() || QVXKTIsPhraseEscapable(static_cast<unsigned char>(Term[I + 1]))));
    if (Escaped) Text += '\\';
    Text += C;
  }
  Text += Mark;
  if (Text.size() - 2 > QVXKT_MAX_PHRASE_LENGTH) {
    if (Text.size() - 2 == Term.size()) return TooLong("a phrase", QVXKT_MAX_PHRASE_LENGTH);
    return Refused("term too long: " + std::to_string(Text.size() - 2) +
                   " bytes with its escapes, and a phrase holds at most " + std::to_string(QVXKT_MAX_PHRASE_LENGTH));
  }
  return {std::move(Text), std::string()};
}

void TQVXREFINELEXLex::yyaction(int32_t Rule) {
  if (MatchTooLong()) {
    SetErrorText("token too long");
    returnn(QVX_TOKEN_ERROR);
    return;
  }
  std::string_view Text(yytext.data(), GetTextLen());
  switch (Rule) {
    case 1:
      // The rest, from a hyphen that joins no letters, is scanned again:
      // the hyphen as the operator, then what follows it.
      if (const size_t Length = WordLength(Text, FKind); Length < Text.size()) {
        yyless(static_cast<int32_t>(Length));
        Text = Text.substr(0, Length);
      }
      if (const int32_t Token = KeywordToken(Text)) {
        returnn(Token);
      } else {
        yylval.Text.Assign(Text);
        returnn(QVX_TOKEN_WORD);
      }
      break;
    case 2:
    case 3: {
      const TQVXKTPhraseText Phrase = QVXKTReadPhrase(Text.substr(1, Text.size() - 2));
      if (Phrase.EscapedWildcard && Phrase.PlainWildcard) {
        SetErrorText(
            "a phrase cannot mix escaped and plain wildcards: escape every * and ? in it to search them as "
            "themselves, or none to search them as wildcards");
        returnn(QVX_TOKEN_ERROR);
        break;
      }
      yylval.Text.Assign(Phrase.Text);
      returnn(Phrase.EscapedWildcard ? QVX_TOKEN_LITERAL : QVX_TOKEN_PHRASE);
      break;
    }
    case 4:
    case 5: break;  // white space: on with the next match
    case 6:
      if (Text[0] == '/') {
        ReadRegex();
        break;
      }
      returnc(Text[0]);
      break;
  }
}

// The rest of a /.../ term after its opening slash, read here rather than
// by the tables: a pattern holds any byte but a line feed, up to the first
// slash no backslash escapes; a p right after the closing slash (and
// before no word character) makes it a Perl one.
void TQVXREFINELEXLex::ReadRegex() {
  std::string Pattern;
  FRegexLength = 1;
  auto Refuse = [this](char C, const char* Why) {
    if (C != '\0') unget_char(C);
    SetErrorText(Why);
    returnn(QVX_TOKEN_ERROR);
  };
  constexpr const char* Unclosed =
      "a regular expression needs its closing / on the same line: write /pattern/, with \\/ for a / inside "
      "it; quote text that holds a / to search it as written (\"a/b\")";
  for (;;) {
    const char C = get_char();
    if (C == '\0' || C == '\n') return Refuse(C, Unclosed);
    ++FRegexLength;
    if (C == '/') break;
    if (C == '\\') {
      const char D = get_char();
      if (D == '\0' || D == '\n') return Refuse(D, Unclosed);
      ++FRegexLength;
      if (D != '/') Pattern += C;
      Pattern += D;
      continue;
    }
    Pattern += C;
  }
  if (Pattern.size() > QVXKT_MAX_PHRASE_LENGTH) return Refuse('\0', "token too long");
  int32_t Token = QVX_TOKEN_REGEX;
  if (const char Flag = get_char(); Flag == 'p') {
    const char After = get_char();
    unget_char(After);
    if (QVXKTIsWordChar(static_cast<unsigned char>(After), FKind)) {
      unget_char(Flag);
    } else {
      Token = QVX_TOKEN_PERL_REGEX;
      ++FRegexLength;
    }
  } else {
    unget_char(Flag);
  }
  yylval.Text.Assign(Pattern);
  returnn(Token);
}

}  // namespace qvx
