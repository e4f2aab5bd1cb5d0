// qvxgrep's searcher for the text modes: compiles the expression and
// evaluates it against a string or a stream through one TQVXRefine.
//
// It reports failures as exceptions, so that the caller cannot mistake "the
// search could not run" for "the expression did not hold": a malformed
// expression raises ExpressionError with the parser's message line, anything
// else that keeps the search from its answer raises SearchError.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/Stream.h>

namespace qvxgrep {

// The message is the parser's own line, "syntax error at line 1" for instance.
class ExpressionError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SearchError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct MatchSettings {
  std::string Expression;
  bool MatchCase = false;
  bool WholeWords = false;
  int32_t Near = 50;
};

struct Answer {
  bool Result = false;
  qvx::TQVXRefineDetail Detail;
};

class TextSearcher {
public:
  explicit TextSearcher(const MatchSettings& Settings);

  // Compiles the expression (upper-cased first unless match case is on);
  // raises ExpressionError when it is malformed.
  void Compile();
  // The code of the last Compile or search.
  const qvx::TSegment& Code() const { return *FRefine.Code(); }

  Answer SearchText(const std::string& Text);
  Answer SearchStream(qvx::TStream& Stream);

private:
  void CheckEvaluation() const;
  qvx::TQVXRefine FRefine{nullptr};
};

// Reads the whole of File into memory, so that the search runs over one
// block rather than over a pipe. Raises SearchError when the read fails or
// the input is beyond the 2 GiB that the search's offsets can address.
std::unique_ptr<qvx::TMemoryStream> ReadWholeInput(std::FILE* File, const std::string& What);

}  // namespace qvxgrep
