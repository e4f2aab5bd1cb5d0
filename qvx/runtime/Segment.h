// TSegment: a growable list of code values.
//
// Compiled search code travels in a segment from the parser to the executor,
// which uses a second segment as its value stack. Index errors never raise:
// a read outside 0..Count-1 gives an empty value and a write there does
// nothing. Save and Load stream the values as one list of the binary filer.
//
// Compiled search code is postfix: operands first, then the operator.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <qvx/platform/Object.h>
#include <qvx/runtime/CodeValue.h>

namespace qvx {

class TWriter;
class TReader;

// Opcodes of compiled search code.
constexpr int32_t QVX_OP_TERM = 0;  // followed by the term's text
constexpr int32_t QVX_OP_AND = 1;
constexpr int32_t QVX_OP_OR = 2;
constexpr int32_t QVX_OP_NEAR = 3;
constexpr int32_t QVX_OP_NOT = 4;
// A literal term, followed by its text: every byte stands for itself, * and ?
// included. Only a term whose text holds a wildcard character is compiled
// so; any other literal is an ordinary TERM, which it equals, so that code
// without such a term is exactly what it was before literals existed.
constexpr int32_t QVX_OP_LITERAL = 5;
// A regular-expression term, followed by its pattern as written (never
// upper-cased): its hits are the pattern's matches (engine/RegexTerm.h),
// under RE2's syntax; QVX_OP_PERL_REGEX the same under PCRE2's.
constexpr int32_t QVX_OP_REGEX = 6;
constexpr int32_t QVX_OP_PERL_REGEX = 7;

// What the text after a term's opcode means.
enum class TQVXKTTermKind : uint8_t {
  Plain,    // QVX_OP_TERM: a word, phrase or wildcard term
  Literal,  // QVX_OP_LITERAL: every byte itself
  Regex,    // QVX_OP_REGEX: a regular expression (RE2)
  Perl,     // QVX_OP_PERL_REGEX: a regular expression (PCRE2)
};

// The kind of term Opcode opens; Plain for an opcode that opens none.
constexpr TQVXKTTermKind QVXKTTermKindOf(int32_t Opcode) {
  return Opcode == QVX_OP_LITERAL      ? TQVXKTTermKind::Literal
         : Opcode == QVX_OP_REGEX      ? TQVXKTTermKind::Regex
         : Opcode == QVX_OP_PERL_REGEX ? TQVXKTTermKind::Perl
                                       : TQVXKTTermKind::Plain;
}
constexpr bool QVXKTIsTermOpcode(int32_t Opcode) {
  return Opcode >= QVX_OP_LITERAL ? Opcode <= QVX_OP_PERL_REGEX : Opcode == QVX_OP_TERM;
}
constexpr bool QVXKTIsRegexKind(TQVXKTTermKind Kind) {
  return Kind == TQVXKTTermKind::Regex || Kind == TQVXKTTermKind::Perl;
}

// Marks where the parameters of a call begin; search code never holds it.
constexpr int32_t QVX_PARAM_MARKER = INT32_MIN;

class TSegment : public TObject {
public:
  // The largest number of values a segment holds.
  static constexpr int32_t MaxCodes = 134217727;

  TSegment() = default;
  ~TSegment() override { Clear(); }
  std::string ClassName() const override { return "TSegment"; }

  int32_t Count() const { return FCount; }
  void SetCount(int32_t N);
  int32_t Capacity() const { return FCapacity; }
  void SetCapacity(int32_t N);

  TCodeValue GetCode(int32_t Index) const;
  void SetCode(int32_t Index, const TCodeValue& Value);
  TCodeValue Codes(int32_t Index) const { return GetCode(Index); }
  TCodeValue GetLastCode() const { return GetCode(FCount - 1); }
  TCodeValue LastCode() const { return GetLastCode(); }
  void SetLastCode(const TCodeValue& Value) { SetCode(FCount - 1, Value); }
  // The value itself, without a copy; nullptr outside the range.
  const TCodeValue* CodeAt(int32_t Index) const;

  void Clear();
  void AddCode(const TCodeValue& Value);
  void AddCode(TCodeValue&& Value);
  void AddCodes(std::initializer_list<TCodeValue> Values);
  // Appends copies of Other's values; Other is unchanged.
  virtual void AddSegment(const TSegment& Other);
  // Appends Other's values and leaves Other empty: the same code as
  // AddSegment without copying it.
  void MoveSegment(TSegment& Other);
  TCodeValue Pop();
  void Delete(int32_t Index);

  int32_t ParamsCount() const;
  TCodeValue GetParam(int32_t I, const TCodeValue& Default) const;

  virtual void Grow();

  // True when every value was written (or a whole list was read). Filer
  // errors are caught and give false; a failed Load keeps the values read
  // before the error.
  bool Save(TWriter& Writer) const;
  bool Load(TReader& Reader);

private:
  std::vector<TCodeValue> FCodes;  // FCapacity slots; those from FCount on are empty
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

}  // namespace qvx
