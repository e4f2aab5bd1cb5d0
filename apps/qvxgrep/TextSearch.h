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

// The search reads its text once for every term, so a text that comes
// through a descriptor must be one that can be read again, and it must not
// have to fit in memory.
//
// Whether standard input (Fd) is worth searching when no PATH names it, as
// rg decides: when it is a regular file, a pipe or a socket. A terminal,
// /dev/null, another device or a closed descriptor is not: the search is
// then of the current directory.
bool InputToSearch(int Fd);

// OpenInput answers a stream over what is left to read from Fd (standard
// input, say), named What in messages: a regular file read from its start
// is searched where it lies, and its offset is moved to its end, as if it
// had been read; anything else (a pipe, a terminal, a file read part-way or
// one that reports no size, as /proc files do) is first copied by
// SpoolInput into a temporary file in TemporaryFolder().
std::unique_ptr<qvx::TStream> OpenInput(int Fd, const std::string& What);

// Copies the rest of Fd into a file in Folder that has no name (O_TMPFILE,
// or with Anonymous false, or where the file system cannot make one, a file
// unlinked as soon as it is made), so that nothing is left behind however
// qvxgrep ends, and answers a stream over the copy. Raises SearchError,
// with the system's reason, when Fd cannot be read or the copy cannot be
// written in full (a full disk, a file size limit).
std::unique_ptr<qvx::TStream> SpoolInput(int Fd, const std::string& What, const std::string& Folder,
                                         bool Anonymous = true);

// $TMPDIR when it is set, else /tmp.
std::string TemporaryFolder();

}  // namespace qvxgrep
