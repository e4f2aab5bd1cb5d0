// The content test of the file search: does the file's content satisfy the
// search expression?
//
// The test compiles the expression X that the search was given (a file
// fails when X does not compile), opens the file and has the refine's own
// Template evaluated on its bytes with the refine's own MatchCase,
// WholeWordsOnly, NearestLength and MaxHits. X only decides whether a test
// happens and whether it can pass; what is searched for is the refine's.
//
// Only a regular file (or a link to one) is opened, and it is opened
// without blocking, so a FIFO, socket or device neither stalls the search
// nor is read. A file that cannot be opened or read fails the test with a
// reason in the file stream's words ("Cannot open file "..." . <why>"), and
// the search goes on; so does a file whose evaluation fails (a list grown
// beyond what a position list can hold, memory running out), with the
// reason ("Cannot search file "...". <why>"): an evaluation that broke is
// never "not found".
//
// The plain form, exactly the steps above on every call (ParseTemplate(X),
// a TFileStream, SearchTemplateInStream, which compiles Template again),
// lives with the tests (tests/support), which check these two against it:
//
// - TQVXKTFileContentTest: reads one file and evaluates a compiled key
//   (TQVXKTContentKey) on it. It touches no component, so the workers of a
//   parallel search each run one of their own.
// - TQVXKTContentTester: the production form for one search. X and Template
//   are compiled once and compiled again only when Template or MatchCase
//   have changed since (an event handler may change them mid-search; the
//   other two options are read at every test), on the refine, so that its
//   Code and Messages end up as the plain form leaves them.
//
// A key may carry a prefilter's candidates (ContentPrefilter.h): a file the
// walk has looked at that is no candidate fails at once, unopened, with no
// error, as its test would have answered.
//
// Reading: the walk has looked at the entry already (its size, that it is a
// regular file), or its listing gave it as a regular file and the size is
// read from the descriptor opened, so the file is opened relative to its
// directory's descriptor where the walk has one and read to that size, in
// one read into a buffer that is reused and never zero-filled; a file
// larger than the memory limit is searched block by block through a
// descriptor stream instead, in that same buffer where it is large enough
// for a block. A file found shorter than the walk saw (it
// shrank, or was replaced, in between) fails the test with a reason; one
// that grew is searched as far as the walk saw it.
//
// Encodings: the key's Encoding decides from the file's first bytes
// (qvx/platform/TextEncoding.h) whether it is searched as it is or decoded
// to UTF-8 first; a file to decode is read whole into memory, whatever its
// size, since its text must be at hand to be searched.
//
// Binary files: with SetSkipBinary, a file whose first block (the first
// QVXKTBinaryBlock bytes, FileFilters.h) holds a NUL byte fails the test
// without an error and without anything beyond that block being read. For
// a file that is decoded the block is the decoded text's: UTF-16 is full of
// zero bytes and is text all the same.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/filesearch/FileSearchError.h>
#include <qvx/filesearch/PassedContent.h>
#include <qvx/runtime/Segment.h>
#include <qvx/filesearch/ContentKey.h>
#include <qvx/platform/ReusedBuffer.h>
#include <qvx/platform/TextEncoding.h>

namespace qvx {

class TQVXRefine;
class TQVXKTContentCandidates;
class TQVXKTContentPrefilter;
struct TSearchRec;

// Where a file to test is: its path, and where the walk has the file's
// directory open, that descriptor and the name inside it.
struct TQVXKTFilePlace {
  const std::string& Path;
  int DirFd = -1;
  const char* Name = nullptr;
  // The walk's look at the entry found a regular file (or a link to one) of
  // this size; without it the path is looked at before it is opened.
  bool SeenRegular = false;
  int64_t SeenSize = 0;
  // The walk's look itself, for the key's candidates; without it, or
  // where it is the listed type alone (TSearchRec::TypeOnly), the file is
  // a candidate.
  const TSearchRec* Entry = nullptr;
};

class TQVXKTFileContentTest {
public:
  static constexpr int64_t DefaultMemoryLimit = int64_t(256) << 20;

  TQVXKTFileContentTest();
  ~TQVXKTFileContentTest();
  TQVXKTFileContentTest(const TQVXKTFileContentTest&) = delete;
  TQVXKTFileContentTest& operator=(const TQVXKTFileContentTest&) = delete;

  // Whether the file at Place passes under Key; Error as the reference's.
  bool Test(const TQVXKTContentKey& Key, const TQVXKTFilePlace& Place, TQVXKTFileError& Error);

  void SetMemoryLimit(int64_t Bytes) { FMemoryLimit = Bytes; }
  void SetSkipBinary(bool Value) { FSkipBinary = Value; }

  // After a Test that passed with the whole file read into memory, its
  // bytes as read (before any decoding), valid until the next Test;
  // nullptr after any other.
  const char* PassedBytes() const { return FPassedBytes; }
  int64_t PassedSize() const { return FPassedSize; }
  // Who is asked to judge a file read block by block in the test's place
  // (PassedContent.h); nullptr, the default: nobody.
  void SetJudge(TQVXKTPassedContent* Judge) { FJudge = Judge; }
  // After a Test: whether the judge answered it, and then, once, what it
  // made for the file.
  bool Judged() const { return FJudged; }
  std::shared_ptr<void> TakeJudged() { return std::move(FJudgedMade); }

private:
  bool Evaluate(const TQVXKTContentKey& Key, int Fd, int64_t Size, const std::string& Path, TQVXKTFileError& Error);

  int64_t FMemoryLimit = DefaultMemoryLimit;
  bool FSkipBinary = false;
  // Shared with the block-wise search on this thread (ReusedBuffer.h): a
  // file searched block by block lends it to that search.
  TReusedBuffer FBuffer;
  const char* FPassedBytes = nullptr;
  int64_t FPassedSize = 0;
  TQVXKTPassedContent* FJudge = nullptr;
  bool FJudged = false;
  std::shared_ptr<void> FJudgedMade;
  std::unique_ptr<TQVXKTDecodedText> FDecoded;  // the last file's text, where it was decoded
};

class TQVXKTContentTester {
public:
  static constexpr int64_t DefaultMemoryLimit = TQVXKTFileContentTest::DefaultMemoryLimit;

  TQVXKTContentTester(TQVXRefine& Refine, std::string Expression);

  // Answers whether the file at Path passes; Error receives the reason
  // when it could not be opened, read or searched (and is cleared
  // otherwise).
  bool Test(const std::string& Path, TQVXKTFileError& Error);
  // The same for a file the walk has looked at (TQVXKTFilePlace).
  bool Test(const TQVXKTFilePlace& Place, TQVXKTFileError& Error);

  // Changes whenever what a test answers may have changed: a new
  // compilation or other options. A remembered answer of the same
  // generation still holds.
  uint64_t Generation();

  // The key the tests of the current generation use (after Generation or
  // Test). Never null once a test has run.
  const std::shared_ptr<const TQVXKTContentKey>& Key() const { return FKey; }

  // The key the next test would use, worked out on a refine of its own so
  // that the search's refine is not touched; nullptr when compiling fails
  // with an error (the next test will raise it).
  std::shared_ptr<const TQVXKTContentKey> PredictKey() const;

  void SetMemoryLimit(int64_t Bytes) { FFile.SetMemoryLimit(Bytes); }
  void SetSkipBinary(bool Value) { FFile.SetSkipBinary(Value); }
  // As TQVXKTFileContentTest's, after the last Test.
  const char* PassedBytes() const { return FFile.PassedBytes(); }
  int64_t PassedSize() const { return FFile.PassedSize(); }
  void SetJudge(TQVXKTPassedContent* Judge) { FFile.SetJudge(Judge); }
  bool Judged() const { return FFile.Judged(); }
  std::shared_ptr<void> TakeJudged() { return FFile.TakeJudged(); }
  // What files are read as (qvx/platform/TextEncoding.h), checked before.
  void SetEncoding(const std::string& Value) { FEncoding = Value; }
  // Each compilation asks Prefilter (not owned) for its candidates;
  // nullptr, the default: none.
  void SetPrefilter(TQVXKTContentPrefilter* Prefilter) { FPrefilter = Prefilter; }
  // No prefilter from now on, and none in the current key: its tests ask
  // no candidates (a new generation when they did).
  void DropPrefilter();

private:
  void Refresh();

  TQVXRefine& FRefine;
  const std::string FExpression;
  bool FCompiled = false;
  uint64_t FGeneration = 0;
  std::shared_ptr<const TQVXKTContentKey> FKey;
  TQVXKTFileContentTest FFile;
  TQVXKTContentPrefilter* FPrefilter = nullptr;
  std::string FEncoding;
};

}  // namespace qvx
