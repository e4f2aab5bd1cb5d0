// The parser of the search-expression language and its code generation.
//
// TQVXREFINEParser is the parser engine's driver (runtime/YParser.h) over a
// constant 24-state LALR table for this grammar:
//
//    1 input : (empty)              8 expr : NOT expr
//    2       | expr                 9      | expr '-' expr
//    3 expr  : expr AND expr       10      | '(' expr ')'
//    4       | expr '+' expr       11      | term
//    5       | expr OR expr        12 term : PHRASE
//    6       | expr '|' expr       13      | WORD
//    7       | term NEAR term      14      | LITERAL
//
// OR binds weakest, then AND, then NOT; both binary keywords group from the
// left. '+', '-' and '|' always shift: each takes everything after it (up to
// the closing parenthesis or the end) as its right operand, and the single
// operand before it away from any AND, OR or NOT in front. NEAR joins two
// single terms only. Two operands side by side are an error.
//
// Rule actions build postfix code bottom-up in code segments (runtime/
// Segment.h): opcode 0 and the term's text for a term (5 for a literal
// one, whose * and ? are themselves), operands before operators, 1 AND,
// 2 OR, 3 NEAR, 4 NOT; a - b is a AND NOT b. The scanner
// is TQVXREFINELEXLex (QVXREFINELEX.h); the whole compile, stream set-up
// included, is CompileSearchExpression (ExpressionCompiler.h).
#pragma once

#include <cstdint>
#include <memory>

#include <qvx/language/QVXREFINETokens.h>
#include <qvx/runtime/QVXYParser.h>

namespace qvx {

// Owns the code a parse leaves: empty after a failed parse and after an
// empty expression.
class TYQVXRefineBaseParser : public TYParser {
public:
  explicit TYQVXRefineBaseParser(TYLex* Lex);
  ~TYQVXRefineBaseParser() override;
  std::string ClassName() const override { return "TYQVXRefineBaseParser"; }

  TSegment& ResultSegment() { return *FResultSegment; }

private:
  std::unique_ptr<TSegment> FResultSegment;
};

// One parser compiles one expression: yyparse appends to ResultSegment
// without clearing it. The scanner's GetYYlvalPonter must point to a
// YYSType, as TQVXREFINELEXLex's does.
//
// The stacks are 1024 entries of 256 bytes each, about a quarter of a
// megabyte: create the parser on the heap.
class TQVXREFINEParser : public TYQVXRefineBaseParser {
public:
  // The grammar's nonterminals.
  static constexpr int32_t NT_INPUT = -1;
  static constexpr int32_t NT_EXPR = -2;
  static constexpr int32_t NT_TERM = -3;

  explicit TQVXREFINEParser(TYLex* Lex) : TYQVXRefineBaseParser(Lex) {}
  ~TQVXREFINEParser() override;
  std::string ClassName() const override { return "TQVXREFINEParser"; }

  // 0 when the expression is well formed, 1 otherwise, with one message.
  int32_t yyparse() override;
  void yyaction(int32_t Rule) override;
  bool yyact(int32_t State, int32_t Symbol, int32_t& Action) const;
  bool yygoto(int32_t State, int32_t Symbol, int32_t& NewState) const;
  // Copies the scanner's whole value into Value; without a scanner Value is
  // left as it was.
  void Getyylval(YYSType& Value) const;

  static const TYParserTables& Tables();
  // Whether the value of a stack entry in State is a code segment (the
  // state is reached by expr or term).
  static bool StateHoldsSegment(int32_t State);

  YYSType yyv[MaxDepth + 1];  // positions 1 to MaxDepth, parallel to yys
  YYSType yyval{};

protected:
  void yyshift() override { Getyylval(yyval); }
  void yypush(int32_t Sp) override { yyv[Sp] = yyval; }
  void yydiscard(int32_t State, int32_t Sp) override;
};

}  // namespace qvx
