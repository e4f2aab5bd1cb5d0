// TYParser: the engine beneath every table-driven LALR parser.
//
// A generated parser derives from TYParser, adds its value stack and value
// type, supplies its tables as constant TYParserTables and its rule actions,
// and implements yyparse as `return yydrive(Tables);`. The driver is written
// once, here: shift, reduce, accept, the error report and the yacc error
// recovery (pop to a state that shifts the error token, then drop tokens
// until one fits).
//
// Tokens come from a scanner (YLex.h), which the parser does not own; syntax
// errors go to the scanner's character stream (YStream.h) as one message
// line each, "<text> at line <n>".
//
// The driver knows nothing of the values it moves; the generated parser
// moves them in yyshift and yypush. Values that own something (the code
// segments of the search-expression parser) are released through yydiscard
// whenever the driver drops them: popped by error recovery, or left on the
// stack when the parse ends. So no parse, whatever its outcome, leaks them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <qvx/platform/Persistent.h>

namespace qvx {

class TYLex;

// The request a rule action leaves for the driver.
enum YYSFlag : uint8_t { yyfnone, yyfaccept, yyfabort, yyferror };

// Action > 0 shifts and goes to that state, < 0 reduces by rule -action,
// 0 accepts.
struct TYParserAction {
  int32_t Symbol;
  int32_t Action;
};

struct TYParserGoto {
  int32_t Symbol;  // a nonterminal, negative
  int32_t State;
};

// Default: 0 for none, -r to reduce by rule r without looking at the
// lookahead. The ranges are 1-based indexes into the action and goto lists;
// a range whose first index exceeds its last is empty.
struct TYParserState {
  int32_t Default;
  int32_t ActionFirst, ActionLast;
  int32_t GotoFirst, GotoLast;
};

struct TYParserRule {
  int32_t Length;  // of the right-hand side
  int32_t Symbol;  // the left-hand nonterminal
};

// Symbols: 0 end of input, 1 to 255 single characters, 256 the error token,
// 257 and up the named tokens, negative numbers the nonterminals. States are
// numbered from 0, rules from 1.
struct TYParserTables {
  std::span<const TYParserAction> Actions;
  std::span<const TYParserGoto> Gotos;
  std::span<const TYParserState> States;
  std::span<const TYParserRule> Rules;
};

// True when every index, state and rule the tables name lies inside them;
// generated parsers check their tables with it at compile time.
constexpr bool YYParserTablesValid(const TYParserTables& T) {
  const int32_t States = static_cast<int32_t>(T.States.size());
  const int32_t Rules = static_cast<int32_t>(T.Rules.size());
  auto InList = [](int32_t First, int32_t Last, size_t Size) {
    return First > Last || (First >= 1 && static_cast<size_t>(Last) <= Size);
  };
  auto ValidAction = [&](int32_t A) { return A > 0 ? A < States : -A <= Rules; };
  if (States < 1) return false;
  for (const TYParserState& S : T.States) {
    if (S.Default > 0 || !ValidAction(S.Default)) return false;
    if (!InList(S.ActionFirst, S.ActionLast, T.Actions.size()) || !InList(S.GotoFirst, S.GotoLast, T.Gotos.size()))
      return false;
  }
  for (const TYParserAction& A : T.Actions)
    if (!ValidAction(A.Action) || A.Symbol < 0) return false;
  for (const TYParserGoto& G : T.Gotos)
    if (G.Symbol >= 0 || G.State < 0 || G.State >= States) return false;
  for (const TYParserRule& R : T.Rules)
    if (R.Length < 0 || R.Symbol >= 0) return false;
  return true;
}

class TYParser : public TPersistent {
public:
  static constexpr int32_t MaxDepth = 1024;
  static constexpr int32_t ErrorToken = 256;

  // The scanner is not owned.
  explicit TYParser(TYLex* Lex) : FYLex(Lex) {}
  std::string ClassName() const override { return "TYParser"; }

  TYLex* YLex() const { return FYLex; }
  void SetYLex(TYLex* Lex) { FYLex = Lex; }

  // Called by yyerror after each message; the sender is the parser.
  TNotifyEvent OnError;

  virtual int32_t yylex();
  // 0 when the input was accepted, 1 when the parse was abandoned.
  virtual int32_t yyparse() = 0;
  // Sends msg, " at line " and the line number (Getyylineno() + 1) to the
  // scanner's stream, then raises OnError. Without a scanner, nothing.
  virtual void yyerror(const std::string& msg);
  virtual void yyclearin() { yychar = -1; }
  virtual void yyaccept() { yyflag = yyfaccept; }
  virtual void yyabort() { yyflag = yyfabort; }
  // Starts error recovery without a message.
  virtual void yyerrlab() { yyflag = yyferror; }
  virtual void yyerrok() { yyerrflag = 0; }

  int32_t Getyylineno() const;
  int32_t Getyycolno() const;

  // Table look-ups: the first pair of the state's range whose symbol is
  // Symbol. False, with the result left alone, when there is none.
  static bool YYFindAction(const TYParserTables& Tables, int32_t State, int32_t Symbol, int32_t& Action);
  static bool YYFindGoto(const TYParserTables& Tables, int32_t State, int32_t Symbol, int32_t& NewState);

  int32_t yychar = 0;  // the lookahead; -1 when none has been read
  int32_t yynerrs = 0;
  bool yydebug = false;  // trace the driver on standard output
  YYSFlag yyflag = yyfnone;
  int32_t yyerrflag = 0;  // 3 when recovery starts, lowered by every shift

  // The driver's state, shared by every generated parser; the value stack,
  // parallel to yys, belongs to the generated parser.
  int32_t yystate = 0;
  int32_t yysp = 0;  // 0: empty
  int32_t yyn = 0;
  int32_t yys[MaxDepth + 1] = {};  // positions 1 to MaxDepth

protected:
  // The driver over Tables. An exception from the scanner or an action
  // releases the stacked values and propagates.
  int32_t yydrive(const TYParserTables& Tables);

  // The grammar's actions; the right-hand side values are on the stack at
  // yysp - length + 1 to yysp, and $$ goes to yyval. An action that calls
  // yyaccept, yyabort or yyerrlab keeps what it leaves in $$: the driver
  // will not push it.
  virtual void yyaction(int32_t Rule) = 0;
  // yyval := the scanner's value of the token just shifted.
  virtual void yyshift() = 0;
  // yyv[Sp] := yyval.
  virtual void yypush(int32_t Sp) = 0;
  // The value at stack position Sp (yyval when Sp is 0), reached in State,
  // will not be read again: release what it owns.
  virtual void yydiscard(int32_t State, int32_t Sp) {
    (void)State;
    (void)Sp;
  }

private:
  int32_t yydriveSteps(const TYParserTables& Tables);
  // Releases the values left on the stack and answers Result.
  int32_t yyfinish(int32_t Result);
  void yytrace(const std::string& Line) const;

  TYLex* FYLex;
};

}  // namespace qvx
