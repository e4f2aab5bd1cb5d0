#include <qvx/language/QVXREFINEParser.h>

#include <array>
#include <initializer_list>

namespace qvx {

namespace {

constexpr int32_t END = QVX_TOKEN_END;
constexpr int32_t LPAREN = '(', RPAREN = ')', PLUS = '+', MINUS = '-', BAR = '|';
constexpr int32_t AND = QVX_TOKEN_AND, OR = QVX_TOKEN_OR, NOT = QVX_TOKEN_NOT, NEAR = QVX_TOKEN_NEAR;
constexpr int32_t WORD = QVX_TOKEN_WORD, PHRASE = QVX_TOKEN_PHRASE, LITERAL = QVX_TOKEN_LITERAL,
                  REGEX = QVX_TOKEN_REGEX, PERL_REGEX = QVX_TOKEN_PERL_REGEX;
constexpr int32_t INPUT = TQVXREFINEParser::NT_INPUT, EXPR = TQVXREFINEParser::NT_EXPR,
                  TERM = TQVXREFINEParser::NT_TERM;

// Shift: the target state; reduce: minus the rule; accept: 0.
// The tables below are laid out by hand, a state or a rule to a line.
// clang-format off
constexpr TYParserAction Actions[] = {
    // 1-7: where an operand begins (states 4, 5, 9 to 13; 3-7 also state 8)
    {LPAREN, 4}, {NOT, 5}, {WORD, 6}, {PHRASE, 7}, {LITERAL, 23}, {REGEX, 24}, {PERL_REGEX, 25},
    // 8: state 0 also takes the empty expression
    {END, -1},
    // 9: state 1
    {END, 0},
    // 10-17: state 2, after a term
    {NEAR, 8}, {END, -11}, {RPAREN, -11}, {PLUS, -11}, {MINUS, -11}, {BAR, -11}, {AND, -11}, {OR, -11},
    // 18-23: state 3, a whole expression so far
    {PLUS, 9}, {MINUS, 10}, {BAR, 11}, {AND, 12}, {OR, 13}, {END, -2},
    // 24-29: state 14, inside parentheses
    {RPAREN, 22}, {PLUS, 9}, {MINUS, 10}, {BAR, 11}, {AND, 12}, {OR, 13},
    // 30-36: state 15, NOT expr
    {PLUS, 9}, {MINUS, 10}, {BAR, 11}, {END, -8}, {RPAREN, -8}, {AND, -8}, {OR, -8},
    // 37-43: state 17, expr + expr
    {PLUS, 9}, {MINUS, 10}, {BAR, 11}, {AND, 12}, {OR, 13}, {END, -4}, {RPAREN, -4},
    // 44-50: state 18, expr - expr
    {PLUS, 9}, {MINUS, 10}, {BAR, 11}, {AND, 12}, {OR, 13}, {END, -9}, {RPAREN, -9},
    // 51-57: state 19, expr | expr
    {PLUS, 9}, {MINUS, 10}, {BAR, 11}, {AND, 12}, {OR, 13}, {END, -6}, {RPAREN, -6},
    // 58-64: state 20, expr AND expr
    {PLUS, 9}, {MINUS, 10}, {BAR, 11}, {END, -3}, {RPAREN, -3}, {AND, -3}, {OR, -3},
    // 65-71: state 21, expr OR expr
    {PLUS, 9}, {MINUS, 10}, {BAR, 11}, {AND, 12}, {END, -5}, {RPAREN, -5}, {OR, -5},
};

constexpr TYParserGoto Gotos[] = {
    {INPUT, 1}, {TERM, 2}, {EXPR, 3},  // 1-3: state 0
    {TERM, 2}, {EXPR, 14},             // 4-5: state 4
    {TERM, 2}, {EXPR, 15},             // 6-7: state 5
    {TERM, 16},                        // 8: state 8
    {TERM, 2}, {EXPR, 17},             // 9-10: state 9
    {TERM, 2}, {EXPR, 18},             // 11-12: state 10
    {TERM, 2}, {EXPR, 19},             // 13-14: state 11
    {TERM, 2}, {EXPR, 20},             // 15-16: state 12
    {TERM, 2}, {EXPR, 21},             // 17-18: state 13
};

// Default, then the action and goto ranges (1-based; 1, 0 is empty).
constexpr TYParserState States[] = {
    {0, 1, 8, 1, 3},       // 0
    {0, 9, 9, 1, 0},       // 1: input
    {0, 10, 17, 1, 0},     // 2: term
    {0, 18, 23, 1, 0},     // 3: expr
    {0, 1, 7, 4, 5},       // 4: (
    {0, 1, 7, 6, 7},       // 5: NOT
    {-13, 1, 0, 1, 0},     // 6: WORD
    {-12, 1, 0, 1, 0},     // 7: PHRASE
    {0, 3, 7, 8, 8},       // 8: term NEAR
    {0, 1, 7, 9, 10},      // 9: expr +
    {0, 1, 7, 11, 12},     // 10: expr -
    {0, 1, 7, 13, 14},     // 11: expr |
    {0, 1, 7, 15, 16},     // 12: expr AND
    {0, 1, 7, 17, 18},     // 13: expr OR
    {0, 24, 29, 1, 0},     // 14: ( expr
    {0, 30, 36, 1, 0},     // 15: NOT expr
    {-7, 1, 0, 1, 0},      // 16: term NEAR term
    {0, 37, 43, 1, 0},     // 17: expr + expr
    {0, 44, 50, 1, 0},     // 18: expr - expr
    {0, 51, 57, 1, 0},     // 19: expr | expr
    {0, 58, 64, 1, 0},     // 20: expr AND expr
    {0, 65, 71, 1, 0},     // 21: expr OR expr
    {-10, 1, 0, 1, 0},     // 22: ( expr )
    {-14, 1, 0, 1, 0},     // 23: LITERAL
    {-15, 1, 0, 1, 0},     // 24: REGEX
    {-16, 1, 0, 1, 0},     // 25: PERL_REGEX
};

constexpr TYParserRule Rules[] = {
    {0, INPUT}, {1, INPUT},                                                   // 1-2
    {3, EXPR}, {3, EXPR}, {3, EXPR}, {3, EXPR}, {3, EXPR}, {2, EXPR},         // 3-8
    {3, EXPR}, {3, EXPR}, {1, EXPR},                                          // 9-11
    {1, TERM}, {1, TERM}, {1, TERM}, {1, TERM}, {1, TERM},                    // 12-16
};
// clang-format on

constexpr TYParserTables ParserTables{Actions, Gotos, States, Rules};
static_assert(YYParserTablesValid(ParserTables));

constexpr size_t StateCount = std::size(States);
constexpr int32_t NoSymbol = INT32_MIN;

// The symbol by which each state is entered, found from the tables: the
// value stacked with a state belongs to that symbol. Every state has one
// (state 0 none), or the tables would be inconsistent.
constexpr std::array<int32_t, StateCount> AccessingSymbols() {
  std::array<int32_t, StateCount> A{};
  for (int32_t& S : A) S = NoSymbol;
  for (const TYParserAction& Act : Actions)
    if (Act.Action > 0) A[static_cast<size_t>(Act.Action)] = Act.Symbol;
  for (const TYParserGoto& G : Gotos) A[static_cast<size_t>(G.State)] = G.Symbol;
  return A;
}

constexpr bool AccessingSymbolsConsistent() {
  constexpr auto A = AccessingSymbols();
  for (const TYParserAction& Act : Actions)
    if (Act.Action > 0 && A[static_cast<size_t>(Act.Action)] != Act.Symbol) return false;
  for (const TYParserGoto& G : Gotos)
    if (A[static_cast<size_t>(G.State)] != G.Symbol) return false;
  for (size_t S = 1; S < StateCount; ++S)
    if (A[S] == NoSymbol) return false;
  return A[0] == NoSymbol;
}
static_assert(AccessingSymbolsConsistent());

constexpr std::array<int32_t, StateCount> Accessing = AccessingSymbols();

// To combine: the first operand's code, then the second's, then the
// opcodes. The operands' code is moved, not copied, so that compiling stays
// linear however many operators stand above a term; the first operand's
// storage is taken whole. The operands are freed only once the new segment
// is complete: should an allocation fail, they are still on the stack and
// the driver releases them there.
TSegment* Combine(TSegment* First, TSegment* Second, std::initializer_list<TCodeValue> Opcodes) {
  auto Result = std::make_unique<TSegment>();
  Result->MoveSegment(*First);
  if (Second != nullptr) Result->MoveSegment(*Second);
  Result->AddCodes(Opcodes);
  delete First;
  delete Second;
  return Result.release();
}

TSegment* TermCode(const YYSType& Token, int32_t Opcode = QVX_OP_TERM) {
  auto Result = std::make_unique<TSegment>();
  Result->AddCode(TCodeValue(Opcode));
  Result->AddCode(TCodeValue(Token.Text.Str()));
  return Result.release();
}

}  // namespace

// ---------------------------------------------------------------------------
// TYQVXRefineBaseParser

TYQVXRefineBaseParser::TYQVXRefineBaseParser(TYLex* Lex)
    : TYParser(Lex), FResultSegment(std::make_unique<TSegment>()) {}

TYQVXRefineBaseParser::~TYQVXRefineBaseParser() { FResultSegment.reset(); }

// ---------------------------------------------------------------------------
// TQVXREFINEParser

TQVXREFINEParser::~TQVXREFINEParser() = default;

const TYParserTables& TQVXREFINEParser::Tables() { return ParserTables; }

bool TQVXREFINEParser::StateHoldsSegment(int32_t State) {
  if (State < 0 || static_cast<size_t>(State) >= StateCount) return false;
  const int32_t Symbol = Accessing[static_cast<size_t>(State)];
  return Symbol == EXPR || Symbol == TERM;
}

int32_t TQVXREFINEParser::yyparse() { return yydrive(ParserTables); }

bool TQVXREFINEParser::yyact(int32_t State, int32_t Symbol, int32_t& Action) const {
  return YYFindAction(ParserTables, State, Symbol, Action);
}

bool TQVXREFINEParser::yygoto(int32_t State, int32_t Symbol, int32_t& NewState) const {
  return YYFindGoto(ParserTables, State, Symbol, NewState);
}

void TQVXREFINEParser::Getyylval(YYSType& Value) const {
  if (YLex() == nullptr) return;
  if (const void* P = YLex()->GetYYlvalPonter()) Value = *static_cast<const YYSType*>(P);
}

void TQVXREFINEParser::yydiscard(int32_t State, int32_t Sp) {
  if (!StateHoldsSegment(State)) return;
  TSegment*& Segment = Sp == 0 ? yyval.Segment : yyv[Sp].Segment;
  delete Segment;
  Segment = nullptr;
}

void TQVXREFINEParser::yyaction(int32_t Rule) {
  // $i of a rule of length n is yyv[yysp - n + i].
  auto Arg = [this](int32_t Length, int32_t I) -> YYSType& { return yyv[yysp - Length + I]; };
  switch (Rule) {
    case 1: yyval.Segment = nullptr; break;
    case 2: {
      TSegment* Expr = Arg(1, 1).Segment;
      ResultSegment().MoveSegment(*Expr);
      delete Expr;
      yyval.Segment = nullptr;
      break;
    }
    case 3:
    case 4: yyval.Segment = Combine(Arg(3, 1).Segment, Arg(3, 3).Segment, {QVX_OP_AND}); break;
    case 5:
    case 6: yyval.Segment = Combine(Arg(3, 1).Segment, Arg(3, 3).Segment, {QVX_OP_OR}); break;
    case 7: yyval.Segment = Combine(Arg(3, 1).Segment, Arg(3, 3).Segment, {QVX_OP_NEAR}); break;
    case 8: yyval.Segment = Combine(Arg(2, 2).Segment, nullptr, {QVX_OP_NOT}); break;
    case 9: yyval.Segment = Combine(Arg(3, 1).Segment, Arg(3, 3).Segment, {QVX_OP_NOT, QVX_OP_AND}); break;
    case 10: yyval.Segment = Arg(3, 2).Segment; break;
    case 11: yyval.Segment = Arg(1, 1).Segment; break;
    case 12:
    case 13: yyval.Segment = TermCode(Arg(1, 1)); break;
    case 14: yyval.Segment = TermCode(Arg(1, 1), QVX_OP_LITERAL); break;
    case 15: yyval.Segment = TermCode(Arg(1, 1), QVX_OP_REGEX); break;
    case 16: yyval.Segment = TermCode(Arg(1, 1), QVX_OP_PERL_REGEX); break;
  }
}

}  // namespace qvx
