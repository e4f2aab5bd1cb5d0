// TYLex: the engine beneath every table-driven scanner.
//
// A generated scanner derives from TYLex, supplies its DFA as constant
// TYLexTables and its rule actions as yyaction, and implements yylex as
// `return yydrive(Tables);`. The driver loop is written once, here: it scans
// the longest text the DFA accepts, records which rules matched at which
// length, picks the longest match and among equals the lowest rule, hands the
// characters read beyond it back to the stream and runs the rule's action.
//
// Input comes from a character stream (YStream.h), which the scanner does not
// own. The parser engine (YParser.h) calls yylex for every token and takes
// the token's value through GetYYlvalPonter.
//
// Fixed limits, checked before they are reached: 256 rules, 1024 candidates
// on the match stack within one match, 255 characters in one match. A match
// that would grow beyond 255 characters stops there (MatchTooLong tells a
// rule action so); one whose candidates would overflow the match stack ends
// at the last state whose candidates fit, after a fatal "match stack
// overflow" (which only the console stream makes final). Nothing is ever
// stored past the limits.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include <qvx/platform/Object.h>

namespace qvx {

class TYStream;

// A set of characters: bit c for character code c.
struct TYCharSet {
  uint64_t Bits[4] = {0, 0, 0, 0};

  constexpr bool Contains(unsigned char C) const { return ((Bits[C >> 6] >> (C & 63)) & 1) != 0; }
  constexpr void Include(unsigned char C) { Bits[C >> 6] |= uint64_t{1} << (C & 63); }
  constexpr bool Empty() const { return (Bits[0] | Bits[1] | Bits[2] | Bits[3]) == 0; }

  static constexpr TYCharSet Range(unsigned char Low, unsigned char High) {
    TYCharSet S;
    for (int C = Low; C <= High; ++C) S.Include(static_cast<unsigned char>(C));
    return S;
  }
  static constexpr TYCharSet Of(std::string_view Chars) {
    TYCharSet S;
    for (char C : Chars) S.Include(static_cast<unsigned char>(C));
    return S;
  }
  static constexpr TYCharSet Single(unsigned char C) { return Range(C, C); }
  // Every code but the zero character, which ends the input.
  static constexpr TYCharSet AnyButZero() { return Range(1, 255); }

  friend constexpr TYCharSet operator|(TYCharSet A, const TYCharSet& B) {
    for (int I = 0; I < 4; ++I) A.Bits[I] |= B.Bits[I];
    return A;
  }
  friend constexpr TYCharSet operator&(TYCharSet A, const TYCharSet& B) {
    for (int I = 0; I < 4; ++I) A.Bits[I] &= B.Bits[I];
    return A;
  }
  friend constexpr TYCharSet operator-(TYCharSet A, const TYCharSet& B) {
    for (int I = 0; I < 4; ++I) A.Bits[I] &= ~B.Bits[I];
    return A;
  }
};

struct TYLexTransition {
  TYCharSet Chars;
  int32_t State;
};

// A state's ranges in the mark, match and transition lists, as 1-based
// indexes; a range whose first index exceeds its last is empty.
struct TYLexState {
  int32_t MarkFirst, MarkLast;
  int32_t MatchFirst, MatchLast;
  int32_t TransitionFirst, TransitionLast;
};

// The DFA of a generated scanner, as constant data. The mark and match
// ranges of a state hold the rules whose pattern can end there, in ascending
// order; the character sets of a state's transitions do not overlap. A match
// begins in state start state + line state, so there is a begin state for
// each start state away from and at the beginning of a line.
struct TYLexTables {
  std::span<const int32_t> Marks;
  std::span<const int32_t> Matches;
  std::span<const TYLexTransition> Transitions;
  std::span<const TYLexState> States;
};

// True when every index and target of the tables lies inside them and every
// rule number is one the engine can record; generated scanners check their
// tables with it at compile time.
constexpr bool YYLexTablesValid(const TYLexTables& T, int32_t BeginStates) {
  auto InList = [](int32_t First, int32_t Last, size_t Size) {
    return First > Last || (First >= 1 && static_cast<size_t>(Last) <= Size);
  };
  const int32_t States = static_cast<int32_t>(T.States.size());
  if (BeginStates < 1 || BeginStates > States) return false;
  for (const TYLexState& S : T.States) {
    if (!InList(S.MarkFirst, S.MarkLast, T.Marks.size()) || !InList(S.MatchFirst, S.MatchLast, T.Matches.size()) ||
        !InList(S.TransitionFirst, S.TransitionLast, T.Transitions.size()))
      return false;
    for (int32_t I = S.TransitionFirst; I <= S.TransitionLast; ++I)
      for (int32_t J = I + 1; J <= S.TransitionLast; ++J)
        if (!(T.Transitions[I - 1].Chars & T.Transitions[J - 1].Chars).Empty()) return false;
  }
  for (const TYLexTransition& Tr : T.Transitions)
    if (Tr.State < 0 || Tr.State >= States) return false;
  for (int32_t R : T.Marks)
    if (R < 1 || R > 256) return false;
  for (int32_t R : T.Matches)
    if (R < 1 || R > 256) return false;
  return true;
}

class TYLex : public TObject {
public:
  static constexpr int32_t MaxRules = 256;
  static constexpr int32_t MaxMatches = 1024;
  static constexpr int32_t MaxTextLen = 255;

  // The stream is not owned; without one every read gives the zero
  // character, so yylex returns 0 at once.
  explicit TYLex(TYStream* Stream) : FStream(Stream) {}
  std::string ClassName() const override { return "TYLex"; }

  // The next token code, 0 at end of input.
  virtual int32_t yylex() = 0;

  // For rule actions.
  virtual void echo();
  virtual void yymore();
  virtual void yyless(int32_t n);
  virtual void reject();
  virtual void returnn(int32_t n);
  virtual void returnc(char c);
  virtual void start(int32_t state);
  virtual bool yywrap();
  // The address of the generated scanner's value of the last token.
  virtual void* GetYYlvalPonter() = 0;

  // The steps of the driver loop.
  uint8_t GetTextLen() const;
  void yynew();
  void yyscan();
  void yymark(int32_t n);
  void yymatch(int32_t n);
  bool yyfind(int32_t& n);
  bool yydefault();
  void yyclear();

  // Forwarded to the stream; without one, get_char gives the zero character
  // and the others do nothing.
  void fatal(const std::string& msg);
  char get_char();
  void unget_char(char c);
  void put_char(char c);
  void message(const std::string& msg);

  TYStream* Stream() const { return FStream; }

  // The current match stopped at MaxTextLen characters although the DFA
  // would have gone on: the rule chosen saw only the first part of the text.
  bool MatchTooLong() const { return FMatchTooLong; }
  // Set by a rule action that returns the error token (256) because it
  // could not form a token; the parser engine reports this text in place of
  // "syntax error". Empty otherwise; cleared at every yylex.
  const std::string& ErrorText() const { return FErrorText; }

  // The text of the current match; at most MaxTextLen characters.
  std::string yytext;

protected:
  // The driver loop over Tables; a generated yylex is `return yydrive(T);`.
  int32_t yydrive(const TYLexTables& Tables);
  // The generated scanner's rule actions.
  virtual void yyaction(int32_t Rule) { (void)Rule; }
  void SetErrorText(std::string Text) { FErrorText = std::move(Text); }

  TYStream* FStream;
  std::string FMoreText;
  int32_t FStartState = 0;
  int32_t FLineState = 0;
  int32_t FMatchCount = 0;
  int32_t FMatchStack[MaxMatches + 1] = {};  // positions 1 to MaxMatches
  int32_t FMatchLen[MaxRules + 1] = {};      // by rule number, 1 to MaxRules
  int32_t FScanLen = 0;
  int32_t FState = 0;
  char FActChar = '\0';
  char FLastChar = '\0';
  int32_t FRule = 0;
  bool FReject = false;
  bool FDone = false;
  int32_t FRetVal = 0;

private:
  int32_t MatchLenOf(int32_t Rule) const;
  // Whether the next character, read and pushed back, would take State on.
  bool NextCharContinues(const TYLexTables& Tables, const TYLexState& State);

  void ReportStackOverflow();

  bool FMatchTooLong = false;
  // One fatal message of each kind per match is enough.
  bool FRulesReported = false;
  bool FStackReported = false;
  std::string FErrorText;
};

}  // namespace qvx
