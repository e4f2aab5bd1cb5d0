/*
 * Runs a table-driven shift-reduce parse as a loop over named steps: yylex supplies tokens, the
 * tables turn state and lookahead into a shift, a reduction or an error, and the derived parser's
 * hooks move the values. States in yys and the derived parser's values share positions, so both
 * follow yysp. Between steps yyn carries the last table entry and yychar the lookahead. Rule
 * actions steer the loop through yyflag, read once the right-hand side is popped.
 */
#include <qvx/runtime/YParser.h>

#include <cstdio>

#include <qvx/runtime/YLex.h>
#include <qvx/runtime/YStream.h>

namespace qvx {

int32_t TYParser::yylex() { return FYLex != nullptr ? FYLex->yylex() : 0; }

void TYParser::yyerror(const std::string& msg) {
  if (FYLex == nullptr) return;
  FYLex->message(msg + " at line " + std::to_string(Getyylineno() + 1));
  if (OnError) OnError(this);
}

int32_t TYParser::Getyylineno() const {
  return FYLex != nullptr && FYLex->Stream() != nullptr ? FYLex->Stream()->yylineno : 0;
}

int32_t TYParser::Getyycolno() const {
  return FYLex != nullptr && FYLex->Stream() != nullptr ? FYLex->Stream()->yycolno : 0;
}

// A range of 5 to 7 reads elements 4 to 6. Callers must test the return value, since an Action of
// 0 means accept.
bool TYParser::YYFindAction(const TYParserTables& Tables, int32_t State, int32_t Symbol, int32_t& Action) {
  const TYParserState& S = Tables.States[static_cast<size_t>(State)];
  for (int32_t I = S.ActionFirst; I <= S.ActionLast; ++I) {
    const TYParserAction& A = Tables.Actions[static_cast<size_t>(I - 1)];
    if (A.Symbol == Symbol) {
      Action = A.Action;
      return true;
    }
  }
  return false;
}

bool TYParser::YYFindGoto(const TYParserTables& Tables, int32_t State, int32_t Symbol, int32_t& NewState) {
  const TYParserState& S = Tables.States[static_cast<size_t>(State)];
  for (int32_t I = S.GotoFirst; I <= S.GotoLast; ++I) {
    const TYParserGoto& G = Tables.Gotos[static_cast<size_t>(I - 1)];
    if (G.Symbol == Symbol) {
      NewState = G.State;
      return true;
    }
  }
  return false;
}

void TYParser::yytrace(const std::string& Line) const {
  // The console stream writes to standard output too; flushing keeps the
  // two in the order they happened.
  std::fputs(Line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int32_t TYParser::yyfinish(int32_t Result) {
  for (int32_t Sp = yysp; Sp > 0; --Sp) yydiscard(yys[Sp], Sp);
  return Result;
}

int32_t TYParser::yydrive(const TYParserTables& Tables) {
  try {
    return yydriveSteps(Tables);
  } catch (...) {
    // When yyaction throws, yysp still counts the right-hand side, because the driver pops only
    // afterwards; those values are released here too.
    yyfinish(1);
    throw;
  }
}

int32_t TYParser::yydriveSteps(const TYParserTables& Tables) {
  yystate = 0;
  yychar = -1;
  yynerrs = 0;
  yyerrflag = 0;
  yysp = 0;
  yydebug = false;

  enum class Step { Push, Next, Error, ErrorLabel, Reduce };
  Step Go = Step::Push;
  for (;;) {
    switch (Go) {
      case Step::Push:
        if (yysp >= MaxDepth) {
          yyerror("yyparse stack overflow");
          // The value waiting to be pushed is still in yyval, outside the positions yyfinish
          // walks, so it is released separately as position 0.
          yydiscard(yystate, 0);
          return yyfinish(1);
        }
        ++yysp;
        yys[yysp] = yystate;
        yypush(yysp);
        [[fallthrough]];

      case Step::Next: {
        const int32_t Default = Tables.States[static_cast<size_t>(yystate)].Default;
        // A default reduction needs no lookahead, so none is fetched for it. A negative token
        // becomes 0, end of input, because -1 is reserved for "none read".
        if (Default == 0 && yychar == -1) {
          yychar = yylex();
          if (yychar < 0) yychar = 0;
        }
        if (yydebug) yytrace("state " + std::to_string(yystate) + ", char " + std::to_string(yychar));
        yyn = Default;
        if (yyn != 0) {
          Go = Step::Reduce;
          break;
        }
        // The error token from a scanner means it could not form a token;
        // it is reported, never shifted as the grammar's error symbol.
        if (yychar == ErrorToken || !YYFindAction(Tables, yystate, yychar, yyn)) {
          Go = Step::Error;
          break;
        }
        if (yyn > 0) {
          yystate = yyn;
          yychar = -1;
          yyshift();
          if (yyerrflag > 0) --yyerrflag;
          Go = Step::Push;
        } else if (yyn < 0) {
          Go = Step::Reduce;
        } else {
          return yyfinish(0);
        }
        break;
      }

      case Step::Error:
        if (yyerrflag == 0) {
          const bool FromScanner = yychar == ErrorToken && FYLex != nullptr && !FYLex->ErrorText().empty();
          yyerror(FromScanner ? FYLex->ErrorText() : "syntax error");
        }
        [[fallthrough]];

      case Step::ErrorLabel:
        if (yyerrflag == 0) ++yynerrs;
        // At 3 no token has been shifted since the last recovery, and popping again could meet the
        // same state and token for ever, so the token is dropped instead. Three shifts bring the
        // flag to 0, and errors are reported again.
        if (yyerrflag <= 2) {
          yyerrflag = 3;
          while (yysp > 0 && !(YYFindAction(Tables, yys[yysp], ErrorToken, yyn) && yyn > 0)) {
            if (yydebug) {
              if (yysp > 1)
                yytrace("error recovery pops state " + std::to_string(yys[yysp]) + ", uncovers " +
                        std::to_string(yys[yysp - 1]));
              else
                yytrace("error recovery fails ... abort");
            }
            yydiscard(yys[yysp], yysp);
            --yysp;
          }
          if (yysp == 0) return 1;
          yystate = yyn;
          Go = Step::Push;
        } else {
          if (yydebug) yytrace("error recovery discards char " + std::to_string(yychar));
          // End of input cannot be dropped in the hope of a later token, so the parse gives up.
          if (yychar == 0) return yyfinish(1);
          yychar = -1;
          Go = Step::Next;
        }
        break;

      case Step::Reduce: {
        const int32_t Rule = -yyn;
        const TYParserRule& R = Tables.Rules[static_cast<size_t>(Rule - 1)];
        if (yydebug) yytrace("reduce " + std::to_string(Rule));
        yyflag = yyfnone;
        yyaction(Rule);
        // With yysp at 5 and a length of 3, the action has read positions 3 to 5; yysp becomes 2,
        // the goto is looked up from yys[2], and Push stores at 3. Popped positions do not pass
        // through yydiscard, so the action answers for what they own.
        yysp -= R.Length;
        if (yysp < 0) yysp = 0;  // only tables that do not fit the grammar get here
        if (YYFindGoto(Tables, yys[yysp], R.Symbol, yyn)) yystate = yyn;
        switch (yyflag) {
          case yyfaccept: return yyfinish(0);
          case yyfabort: return yyfinish(1);
          case yyferror: Go = Step::ErrorLabel; break;
          case yyfnone: Go = Step::Push; break;
        }
        break;
      }
    }
  }
}

}  // namespace qvx
