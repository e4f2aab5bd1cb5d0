// The content test of the file search: does the file's content satisfy the
// search expression?
//
// The test compiles the expression X that the search was given (a file
// fails when X does not compile), opens the file and has the refine's own
// Template evaluated on its bytes with the refine's own MatchCase,
// WholeWordsOnly and NearestLength. X only decides whether a test happens
// and whether it can pass; what is searched for is the refine's.
//
// Only a regular file (or a link to one) is opened, and it is opened
// without blocking, so a FIFO, socket or device neither stalls the search
// nor is read. A file that cannot be opened or read fails the test with a
// reason in the file stream's words ("Cannot open file "..." . <why>"), and
// the search goes on.
//
// Two forms that must give the same answers:
//
// - QVXKTContentTestReference: the plain form, exactly the steps above on
//   every call: ParseTemplate(X), a TFileStream, SearchTemplateInStream
//   (which compiles Template again).
// - TQVXKTContentTester: the production form for one search. X and Template
//   are compiled once and compiled again only when Template or MatchCase
//   have changed since (an event handler may change them mid-search; the
//   other two options are read at every test). Each file is read once,
//   into one buffer that a TReadOnlyMemoryStream presents to the executor,
//   which then searches memory directly; a file larger than the memory
//   limit is searched through a buffered stream instead.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/runtime/Segment.h>

namespace qvx {

class TQVXRefine;

// Answers whether Path passes; Error receives the reason when the file
// could not be opened or read (and is emptied otherwise).
bool QVXKTContentTestReference(TQVXRefine& Refine, const std::string& Expression, const std::string& Path,
                               std::string& Error);

class TQVXKTContentTester {
public:
  static constexpr int64_t DefaultMemoryLimit = int64_t(256) << 20;

  TQVXKTContentTester(TQVXRefine& Refine, std::string Expression);

  // As QVXKTContentTestReference.
  bool Test(const std::string& Path, std::string& Error);
  // The same; SeenRegular tells that the caller's own look at the entry
  // found a regular file (or a link to one), which saves a look by path.
  // The descriptor is checked all the same.
  bool Test(const std::string& Path, std::string& Error, bool SeenRegular);

  // Changes whenever what a test answers may have changed: a new
  // compilation or other options. A remembered answer of the same
  // generation still holds.
  uint64_t Generation();

  void SetMemoryLimit(int64_t Bytes) { FMemoryLimit = Bytes; }

private:
  void Refresh();

  TQVXRefine& FRefine;
  const std::string FExpression;
  int64_t FMemoryLimit = DefaultMemoryLimit;

  bool FCompiled = false;
  bool FKeyMatchCase = false;
  std::string FKeyTemplate;
  bool FExpressionCompiles = false;
  TSegment FCode;
  bool FKeyWholeWords = false;
  int32_t FKeyNearest = 0;
  uint64_t FGeneration = 0;

  std::vector<char> FBuffer;
};

}  // namespace qvx
