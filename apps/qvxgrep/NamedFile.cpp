/*
 * Examines a single named file or standard input without a walk and reports through
 * NamedFileEvents. SearchNamedFile splits the path, reads the entry's information and hands it to
 * QVXKTExamineEntry, which calls back into NamedFileSink for settings, the content test and the
 * result. SearchStandardInput has no entry to examine and goes straight to SearchDescriptor.
 * Content read from a descriptor is kept in a stream until the Found event has run.
 */
#include "NamedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/ContentTest.h>
#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/platform/DirectoryEnumeration.h>

#include "TextSearch.h"

namespace qvxgrep {

namespace {

// Reads what Fd holds once and searches it with the component's refine;
// the error, for Path, says why it could not. What names it in OpenInput's
// messages. Input keeps the stream that was searched.
bool SearchDescriptor(qvx::TQVXSearchFileGrep& Search, int Fd, const std::string& Path, const std::string& What,
                      qvx::TQVXKTFileError& Error, std::unique_ptr<qvx::TStream>& Input) {
  qvx::TQVXRefine& Refine = *Search.Refine();
  try {
    Input = OpenInput(Fd, What);
    const bool Passed = Refine.SearchTemplateInStream(*Input);
    // An error can also be left in LastSearchError without an exception; unchecked, it would pass
    // for a plain "does not match".
    if (!Refine.LastSearchError().empty()) {
      Error = qvx::QVXKTFileError(qvx::TQVXKTFileErrorKind::CannotSearch, Path, Refine.LastSearchError());
      return false;
    }
    return Passed;
  } catch (const std::exception& E) {
    Error = qvx::QVXKTFileError(qvx::TQVXKTFileErrorKind::CannotRead, Path, E.what());
    return false;
  }
}

// The walk's sink for one entry: the component's settings, and what
// happens told through Events.
class NamedFileSink : public qvx::TQVXKTWalkSink {
public:
  NamedFileSink(qvx::TQVXSearchFileGrep& Search, const NamedFileEvents& Events) : FSearch(Search), FEvents(Events) {}

  // The callbacks with empty bodies belong to a walk through directories; here a single entry is
  // examined, so there is nothing to cancel or to announce.
  bool Cancelled() override { return false; }
  void ProcessMessages() override {}
  void DirChange(const std::string&) override {}
  void FileChange(const std::string& Name) override {
    if (FEvents.FileChange) FEvents.FileChange(Name);
  }
  qvx::TQVXKTCheckDates CheckDates() override { return FSearch.CheckDates(); }
  qvx::TQVXKTResults ResultValues() override { return FSearch.ResultValues(); }
  bool ContentTest(const std::string& Path, const qvx::TSearchRec& Entry, int, qvx::TQVXKTContentMemo*) override {
    qvx::TQVXKTFileError Error;
    bool Passed;
    if (Entry.Regular) {
      qvx::TQVXKTContentTester Tester(*FSearch.Refine(), FSearch.SearchString());
      Passed = Tester.Test(Path, Error);
    } else {
      // Opening a FIFO for reading waits until some process opens it for writing, so this call can
      // block.
      const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
      if (Fd < 0) {
        Error = qvx::QVXKTFileError(qvx::TQVXKTFileErrorKind::CannotOpen, Path, errno);
        Passed = false;
      } else {
        // FContent takes over the stream, so Found can still pass it on after Fd is closed.
        Passed = SearchDescriptor(FSearch, Fd, Path, Path, Error, FContent);
        ::close(Fd);
      }
    }
    if (Error.Failed() && FEvents.Error) FEvents.Error(Error);
    return Passed;
  }
  void DirError(const std::string&, int) override {}
  void IgnoreProblems(const std::vector<qvx::TQVXKTIgnoreProblem>&) override {}
  void Found(qvx::TQVXKTFileRecord& Rec, const std::string&) override {
    if (FEvents.Found) FEvents.Found(Rec, FContent.get());
  }

private:
  qvx::TQVXSearchFileGrep& FSearch;
  const NamedFileEvents& FEvents;
  std::unique_ptr<qvx::TStream> FContent;  // what a file that is not regular held
};

}  // namespace

void SearchNamedFile(qvx::TQVXSearchFileGrep& Search, const std::string& Path, const NamedFileEvents& Events) {
  const size_t Slash = Path.rfind('/');
  // "a/b/c.txt" gives "a/b/" and "c.txt"; "c.txt" alone gives an empty directory. The slash stays
  // with the directory, so the two parts join to the path as given.
  const std::string Dir = Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
  const std::string Name = Path.substr(Dir.size());
  qvx::TSearchRec Entry;
  if (!qvx::ReadEntryInfo(Dir, Name, Entry)) {
    if (Events.Error) Events.Error(qvx::QVXKTFileError(qvx::TQVXKTFileErrorKind::CannotOpen, Path, ENOENT));
    return;
  }
  NamedFileSink Sink(Search, Events);
  qvx::TQVXKTFileRecord Rec;
  qvx::QVXKTExamineEntry(Dir, Entry, Search.WalkSettings(), Sink, Rec, -1, nullptr);
}

void SearchStandardInput(qvx::TQVXSearchFileGrep& Search, const NamedFileEvents& Events) {
  if (Events.FileChange) Events.FileChange(StandardInputName);
  qvx::TQVXKTFileError Error;
  std::unique_ptr<qvx::TStream> Content;
  // With an empty expression standard input is not read at all: the record is reported with a null
  // Content.
  if (!Search.SearchString().empty() &&
      !SearchDescriptor(Search, STDIN_FILENO, StandardInputName, "standard input", Error, Content)) {
    // A false answer without an error means the content did not match, which ends quietly.
    if (Error.Failed() && Events.Error) Events.Error(Error);
    return;
  }
  qvx::TQVXKTFileRecord Rec;
  Rec.FileName = StandardInputName;
  if (Events.Found) Events.Found(Rec, Content.get());
}

}  // namespace qvxgrep
