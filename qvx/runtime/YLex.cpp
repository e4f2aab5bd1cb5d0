#include <qvx/runtime/YLex.h>

#include <qvx/runtime/YStream.h>

namespace qvx {

// ---------------------------------------------------------------------------
// Stream forwarders

void TYLex::fatal(const std::string& msg) {
  if (FStream != nullptr) FStream->fatal(msg);
}

char TYLex::get_char() { return FStream != nullptr ? FStream->get_char() : '\0'; }

void TYLex::unget_char(char c) {
  if (FStream != nullptr) FStream->unget_char(c);
}

void TYLex::put_char(char c) {
  if (FStream != nullptr) FStream->put_char(c);
}

void TYLex::message(const std::string& msg) {
  if (FStream != nullptr) FStream->message(msg);
}

// ---------------------------------------------------------------------------
// Operations for rule actions

void TYLex::echo() {
  for (int32_t I = 0, N = GetTextLen(); I < N; ++I) put_char(yytext[static_cast<size_t>(I)]);
}

void TYLex::yymore() { FMoreText = yytext.substr(0, GetTextLen()); }

void TYLex::yyless(int32_t n) {
  if (n < 0) n = 0;
  const int32_t Len = GetTextLen();
  if (n >= Len) return;
  for (int32_t I = Len; I > n; --I) unget_char(yytext[static_cast<size_t>(I - 1)]);
  yytext.resize(static_cast<size_t>(n));
}

void TYLex::reject() {
  FReject = true;
  for (int32_t I = GetTextLen() + 1; I <= FScanLen && I <= MaxTextLen; ++I) yytext.push_back(get_char());
  if (FMatchCount > 0) --FMatchCount;
}

void TYLex::returnn(int32_t n) {
  FRetVal = n;
  FDone = true;
}

void TYLex::returnc(char c) {
  FRetVal = static_cast<unsigned char>(c);
  FDone = true;
}

void TYLex::start(int32_t state) { FStartState = state; }

bool TYLex::yywrap() {
  if (FStream != nullptr) FStream->yywrap();
  return true;
}

// ---------------------------------------------------------------------------
// Steps of the driver

uint8_t TYLex::GetTextLen() const {
  // yytext is public; should an action have stuffed it beyond the limit,
  // the engine still looks at no more than MaxTextLen characters.
  return static_cast<uint8_t>(yytext.size() < MaxTextLen ? yytext.size() : MaxTextLen);
}

void TYLex::yynew() {
  if (FLastChar != '\0') FLineState = FLastChar == '\n' ? 1 : 0;
  FState = FStartState + FLineState;
  yytext = FMoreText;
  FMoreText.clear();
  FMatchCount = 0;
  FDone = false;
  FMatchTooLong = false;
  FRulesReported = false;
  FStackReported = false;
}

void TYLex::yyscan() {
  if (GetTextLen() >= MaxTextLen) {
    // A full match reads nothing more; the zero character ends it.
    FActChar = '\0';
    FMatchTooLong = true;
    return;
  }
  FActChar = get_char();
  yytext.push_back(FActChar);
}

void TYLex::ReportStackOverflow() {
  if (!FStackReported) fatal("match stack overflow");
  FStackReported = true;
}

void TYLex::yymark(int32_t n) {
  if (n > MaxRules) {
    if (!FRulesReported) fatal("too many rules");
    FRulesReported = true;
    return;
  }
  if (n < 1) return;
  FMatchLen[n] = GetTextLen();
}

void TYLex::yymatch(int32_t n) {
  if (FMatchCount >= MaxMatches) {
    ReportStackOverflow();
    return;
  }
  FMatchStack[++FMatchCount] = n;
}

int32_t TYLex::MatchLenOf(int32_t Rule) const { return Rule >= 1 && Rule <= MaxRules ? FMatchLen[Rule] : 0; }

bool TYLex::yyfind(int32_t& n) {
  FReject = false;
  while (FMatchCount > 0 && MatchLenOf(FMatchStack[FMatchCount]) == 0) --FMatchCount;
  if (FMatchCount > 0) {
    FScanLen = GetTextLen();
    n = FMatchStack[FMatchCount];
    yyless(FMatchLen[n]);
    FMatchLen[n] = 0;  // a later reject passes over this rule's other entries
    FLastChar = yytext.empty() ? '\0' : yytext.back();
    return true;
  }
  yyless(0);
  FLastChar = '\0';
  return false;
}

bool TYLex::yydefault() {
  FReject = false;
  FActChar = get_char();
  bool Result;
  if (FActChar != '\0') {
    put_char(FActChar);
    Result = true;
  } else {
    FLineState = 1;
    Result = false;
  }
  FLastChar = FActChar;
  return Result;
}

void TYLex::yyclear() {
  if (FStream != nullptr) FStream->yyclear();
  FStartState = 0;
  FLineState = 1;
  FLastChar = '\0';
  yytext.clear();
  FMoreText.clear();
}

// ---------------------------------------------------------------------------
// The driver

bool TYLex::NextCharContinues(const TYLexTables& Tables, const TYLexState& State) {
  const char C = get_char();
  unget_char(C);
  for (int32_t I = State.TransitionFirst; I <= State.TransitionLast; ++I)
    if (Tables.Transitions[static_cast<size_t>(I - 1)].Chars.Contains(static_cast<unsigned char>(C))) return true;
  return false;
}

int32_t TYLex::yydrive(const TYLexTables& Tables) {
  FErrorText.clear();
  for (;;) {
    yynew();

    // Scan as far as the DFA goes, recording every rule that can end on the
    // way; the lowest rule of a state ends on top of the match stack.
    for (;;) {
      // Only a start state the tables lack gets here; it matches nothing.
      if (FState < 0 || static_cast<size_t>(FState) >= Tables.States.size()) break;
      const TYLexState& S = Tables.States[static_cast<size_t>(FState)];
      // Were this state's candidates pushed only in part, a later rule of
      // the state would end on top and win against a lower one. So a state
      // whose candidates no longer fit ends the match at the previous one.
      if (S.MatchLast - S.MatchFirst + 1 > MaxMatches - FMatchCount) {
        ReportStackOverflow();
        break;
      }
      for (int32_t I = S.MarkFirst; I <= S.MarkLast; ++I) yymark(Tables.Marks[static_cast<size_t>(I - 1)]);
      for (int32_t I = S.MatchLast; I >= S.MatchFirst; --I) yymatch(Tables.Matches[static_cast<size_t>(I - 1)]);
      if (S.TransitionFirst > S.TransitionLast) break;
      if (GetTextLen() >= MaxTextLen) {
        if (NextCharContinues(Tables, S)) FMatchTooLong = true;
        break;
      }
      yyscan();
      int32_t Next = -1;
      for (int32_t I = S.TransitionFirst; I <= S.TransitionLast; ++I) {
        const TYLexTransition& T = Tables.Transitions[static_cast<size_t>(I - 1)];
        if (T.Chars.Contains(static_cast<unsigned char>(FActChar))) {
          Next = T.State;
          break;
        }
      }
      if (Next < 0) break;
      FState = Next;
    }

    for (;;) {
      if (yyfind(FRule)) {
        yyaction(FRule);
        if (FReject) continue;
      } else if (!yydefault() && yywrap()) {
        yyclear();
        returnn(0);
      }
      break;
    }

    if (FDone) return FRetVal;
  }
}

}  // namespace qvx
