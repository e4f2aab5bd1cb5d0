// qvxgrep's searcher for the text modes: compiles the expression and
// evaluates it against a string or a stream through one TQVXRefine.
//
// It reports failures as exceptions, so that the caller cannot mistake "the
// search could not run" for "the expression did not hold": a malformed
// expression raises ExpressionError with the parser's message line, anything
// else that keeps the search from its answer raises SearchError.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/Stream.h>

namespace qvxgrep {

// The message is the parser's own line, "syntax error at line 1" for
// instance; Expression is the text it is about.
class ExpressionError : public std::runtime_error {
public:
  ExpressionError(const std::string& Message, std::string Expression)
      : std::runtime_error(Message), FExpression(std::move(Expression)) {}
  const std::string& Expression() const { return FExpression; }

private:
  std::string FExpression;
};

class SearchError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct MatchSettings {
  std::string Expression;
  bool MatchCase = false;
  bool WholeWords = false;
  int32_t Near = 50;
  int64_t MaxHits = qvx::QVXKTDefaultMaxHits;
  bool WholeLines = false;  // -x
};

struct Answer {
  bool Result = false;
  qvx::TQVXRefineDetail Detail;
};

// Compiles Expression with Refine (its options as set): empty when it
// compiles, else the parser's first message line, which is how every mode
// reports a malformed expression.
std::string ExpressionProblem(qvx::TQVXRefine& Refine, const std::string& Expression);

class TextSearcher {
public:
  explicit TextSearcher(const MatchSettings& Settings);

  // Compiles the expression (upper-cased first unless match case is on);
  // raises ExpressionError when it is malformed.
  void Compile();
  // The code of the last Compile or search.
  const qvx::TSegment& Code() const { return *FRefine.Code(); }

  // Without WithDetail only the answer is sought, which stops as soon as
  // it is known and holds no hits (Answer::Detail stays empty).
  Answer SearchText(const std::string& Text, bool WithDetail = true);
  Answer SearchStream(qvx::TStream& Stream, bool WithDetail = true);

private:
  void CheckEvaluation() const;
  qvx::TQVXRefine FRefine{nullptr};
};

}  // namespace qvxgrep
