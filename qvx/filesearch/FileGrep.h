// TQVXSearchFileGrep: the file search component.
//
// An application sets Dirs and FileMasks (";"-separated lists; masks take
// the globs of MaskGlob.h, {a,b} and [...], expanded when a search starts,
// and a mask holding "/" matches the path below each walked directory,
// PathGlob.h; FileTypes.h has masks for common kinds of file),
// RecurseSubDirs, the size, attribute and date filters, ResultValues and,
// for a content test, a SearchString; then it calls Execute and hears of
// the search through OnDirChange, OnFileChange, OnFound (with the file
// record), OnFileError, and at the end OnFinished or OnCancel, then OnEnd.
// The full paths of the found entries collect in FoundList.
//
// Execute either runs GrepFiles at once or, with ThreadedSearch, creates the
// worker TQVXSSearchThread and returns; the worker has the main thread run
// the same search from its message loop. Either way the search and all its
// events run on the main thread, which the walk lets service its messages
// at the start of every directory, so a handler (a Cancel button) can run
// in between. Cancel works from any handler; the walk notices it at its
// next entry.
//
// The content test is done by an inner TQVXRefine that the component owns
// and keeps in step with SearchOptions and SearchString (ContentTester.h).
//
// Destroying the component is safe at any time: while a threaded search is
// still pending, the worker finds nothing to start; while a search runs
// (the component destroyed from one of its event handlers, or from a
// message the walk services), the walk ends at its next step without
// touching the component again, and no end-of-search event is raised.
//
// Where the desktop design this follows did otherwise, for the reasons given
// where each is implemented: sizes (and MinSize, MaxSize) are 64-bit; a file
// that cannot be opened for its content test fails that test, is reported
// through OnFileError, and the search goes on (instead of the open error
// ending the whole search); more than 100 masks are refused with EListError
// rather than cut off; dates compare to the millisecond at both ends; a
// directory that cannot be listed, and a file whose content could not be
// searched, are reported through OnFileError with the reason. Beyond it:
// the walk can pass over excluded names, hidden names and what ignore
// files ignore, stop at a depth, and leave binary files unsearched (all
// off by default).
//
// A Dirs entry that is a regular file is no tree to walk: it is examined
// itself, where it stands in Dirs, as the walk examines an entry it found
// (QVXKTExamineEntry): OnFileChange with its name, the size, attribute
// and date filters, the content test, then OnFound with a record whose
// directory is the entry's own part up to its last "/", so that the path
// reads as it was given. The masks, what the walk passes over (exclusions,
// hidden names, ignore rules, the depth) and the binary test do not apply,
// and no index is consulted for it: a file named explicitly is searched
// whatever its name and content. What cannot be read of it is reported
// through OnFileError, as for a walked file. Any other Dirs entry is walked;
// one that is no directory (missing, a pipe) is reported as a directory
// that cannot be listed. SearchStream does the same for what the caller
// reads itself (standard input, a pipe).
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <qvx/components/QVXSearchBase.h>
#include <qvx/filesearch/DateBound.h>
#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/filesearch/PassedContent.h>
#include <qvx/platform/DateTime.h>
#include <qvx/platform/ParentForm.h>
#include <qvx/platform/Strings.h>
#include <qvx/platform/Thread.h>

namespace qvx {

class TQVXRefine;
class TQVXSSearchThread;
struct TQVXKTLifeMark;

class TQVXKTWalkMethod;
class TQVXKTContentPrefilter;
class TStream;

// An entry of a search that the caller reads itself: what the component
// cannot open by a path of its own and read twice, such as standard input,
// a pipe or a process substitution (SearchStream).
struct TQVXKTStreamEntry {
  // The record's name. With IsPath, a file that is there, which is
  // examined as a named Dirs entry is (OnFileChange with its name, the
  // size, attribute and date filters, the record's directory its part up
  // to the last "/"); without, a name only: OnFileChange and the record's
  // FileName carry it, and only the content test applies.
  std::string Name;
  bool IsPath = false;
  // Called once, and only when the content test needs the content: the
  // stream to search (the caller's, which it keeps past SearchStream), or
  // nullptr with Error saying why there is none to search.
  std::function<TStream*(TQVXKTFileError& Error)> Open;
};

class TQVXSearchFileGrep : public TQVXSearchBaseDlgComponent {
public:
  explicit TQVXSearchFileGrep(TComponent* AOwner);
  ~TQVXSearchFileGrep() override;
  std::string ClassName() const override { return "TQVXSearchFileGrep"; }
  const TPropertyList& PublishedProperties() const override;

  // ---- Published properties (defaults in the comments) ----

  const std::string& FileMasks() const { return FFileMasks; }  // ""
  void SetFileMasks(const std::string& Value) { FFileMasks = Value; }
  const std::string& Dirs() const { return FDirs; }  // ""; an empty entry walks "/"
  void SetDirs(const std::string& Value) { FDirs = Value; }
  int64_t MinSize() const { return FMinSize; }  // 0
  void SetMinSize(int64_t Value) { FMinSize = Value; }
  int64_t MaxSize() const { return FMaxSize; }  // 0: no maximum
  void SetMaxSize(int64_t Value) { FMaxSize = Value; }
  TQVXKTFileAttributes Attributes() const { return FAttributes; }  // [fmAnyfile]
  void SetAttributes(TQVXKTFileAttributes Value) { FAttributes = Value; }

  // The six bounds, owned; writing one copies the value into the
  // component's own object (SetDateTime), which is never replaced.
  TQVXKTDateTime* CreatedAfter() const { return FDates[0].get(); }
  void SetCreatedAfter(const TQVXKTDateTime* Value) { SetDateTime(0, Value); }
  TQVXKTDateTime* CreatedBefore() const { return FDates[1].get(); }
  void SetCreatedBefore(const TQVXKTDateTime* Value) { SetDateTime(1, Value); }
  TQVXKTDateTime* AccessedAfter() const { return FDates[2].get(); }
  void SetAccessedAfter(const TQVXKTDateTime* Value) { SetDateTime(2, Value); }
  TQVXKTDateTime* AccessedBefore() const { return FDates[3].get(); }
  void SetAccessedBefore(const TQVXKTDateTime* Value) { SetDateTime(3, Value); }
  TQVXKTDateTime* ModifiedAfter() const { return FDates[4].get(); }
  void SetModifiedAfter(const TQVXKTDateTime* Value) { SetDateTime(4, Value); }
  TQVXKTDateTime* ModifiedBefore() const { return FDates[5].get(); }
  void SetModifiedBefore(const TQVXKTDateTime* Value) { SetDateTime(5, Value); }

  bool InternalFoundList() const { return FInternalFoundList; }  // true
  void SetInternalFoundList(bool Value) { FInternalFoundList = Value; }
  bool RecurseSubDirs() const { return FRecurseSubDirs; }  // true
  void SetRecurseSubDirs(bool Value) { FRecurseSubDirs = Value; }
  bool ThreadedSearch() const { return FThreadedSearch; }  // true
  void SetThreadedSearch(bool Value) { FThreadedSearch = Value; }
  TThreadPriority ThreadPriority() const { return FThreadPriority; }  // tpNormal
  void SetThreadPriority(TThreadPriority Value);
  TQVXKTResults ResultValues() const { return FResultValues; }  // [srsDir, srsFilename]
  void SetResultValues(TQVXKTResults Value) { FResultValues = Value; }
  TQVXKTCheckDates CheckDates() const { return FCheckDates; }  // []
  void SetCheckDates(TQVXKTCheckDates Value) { FCheckDates = Value; }
  // How many threads test the files' content: 1, the default, tests each
  // file on the main thread as the walk reaches it; more have that many
  // workers test the files ahead of the walk, while every event, record
  // and list stays exactly what the sequential search gives, in the same
  // order, on the same thread; 0 sizes the search to the machine, one
  // thread per available core in all (the walk's own thread and the walker
  // that lists ahead of it among them, so two fewer workers, and at least
  // two). A negative value raises EConvertError and changes nothing.
  int32_t ContentThreads() const { return FContentThreads; }  // 1
  void SetContentThreads(int32_t Value);

  // What the walk passes over, whatever FileMasks select (FileFilters.h has
  // the rules). Such an entry is neither examined (no stat, no
  // OnFileChange) nor, if it is a directory, entered (no OnDirChange), and
  // an excluded directory does not count as an entry either; the events
  // of what remains are what they were. The Dirs entries themselves are
  // never passed over. All of them are off by default, so a search stored
  // before they existed searches as it did.
  //
  // ExcludeMasks: ";"-separated masks, matched as FileMasks are, against
  // every entry's name, a directory's too (a mask holding "/" against its
  // path below the walked directory, PathGlob.h). ExcludeDirMasks: the same
  // against the directories the walk would enter only (real directories,
  // and with FollowLinks links to them). Both refuse more than 100
  // masks with EListError, as FileMasks does, when a search starts.
  const std::string& ExcludeMasks() const { return FExcludeMasks; }  // ""
  void SetExcludeMasks(const std::string& Value) { FExcludeMasks = Value; }
  const std::string& ExcludeDirMasks() const { return FExcludeDirMasks; }  // ""
  void SetExcludeDirMasks(const std::string& Value) { FExcludeDirMasks = Value; }
  // Names beginning with "." (not "." and ".." themselves).
  bool SkipHidden() const { return FSkipHidden; }  // false
  void SetSkipHidden(bool Value) { FSkipHidden = Value; }
  // The ignore files of the tree, as IgnoreScope.h reads them (.gitignore
  // inside a git repository, .ignore anywhere, .git/info/exclude): what
  // they ignore is passed over, and so is every entry named .git. Each
  // directory's rules are read once per walk. An ignore file
  // that cannot be read, or holds a line that is no rule, is reported once
  // through OnFileError (kind BadIgnoreFile) and its other rules still
  // apply; the search goes on. A rule never makes the walk leave the tree
  // it walks or follow a link to a directory.
  bool IgnoreFiles() const { return FIgnoreFiles; }  // false
  void SetIgnoreFiles(bool Value) { FIgnoreFiles = Value; }
  // How many levels below each Dirs entry the walk goes, as rg's
  // --max-depth counts: 0 examines nothing below the entry, 1 its own
  // entries only, -1 (the default) has no limit. RecurseSubDirs false
  // still stops the walk after the first level. A negative value other
  // than -1 raises EConvertError and changes nothing.
  int32_t MaxDepth() const { return FMaxDepth; }  // -1
  void SetMaxDepth(int32_t Value);
  // With a content test (a SearchString): a file whose first 64 KiB (or
  // the whole of a shorter file) hold a NUL byte is taken for binary and
  // fails the test unread beyond that block, without an error, as grep's
  // and rg's heuristic has it. Names only, without a content test, are
  // never affected.
  bool SkipBinaryFiles() const { return FSkipBinaryFiles; }  // false
  void SetSkipBinaryFiles(bool Value) { FSkipBinaryFiles = Value; }
  // What the content test reads files as (qvx/platform/TextEncoding.h):
  // "" (the default) the bytes as they are, but for a file with a
  // byte-order mark of UTF-8 or UTF-16, which is decoded; "none" the bytes
  // as they are, always; "auto" a mark, else UTF-8, else the detector's
  // guess; or a label iconv knows, for every file without a mark. The
  // binary test applies to the decoded text. A value that is none of these
  // raises EConvertError and changes nothing.
  const std::string& Encoding() const { return FEncoding; }  // ""
  // Symbolic links met inside a walked tree are passed over unless
  // FollowLinks is set, as grep -r and rg pass them over; a Dirs entry
  // that is a link is followed all the same. With it, a link to a file is
  // searched as that file and a link to a directory walked, except one
  // that leads to a directory the walk is inside already: that loop is
  // reported through OnFileError (kind CannotListDirectory, the link's
  // path, ELOOP) and the walk goes on.
  bool FollowLinks() const { return FFollowLinks; }  // false
  void SetFollowLinks(bool Value) { FFollowLinks = Value; }
  // The order of the entries within each directory the walk lists
  // (DirectoryWalk.h): by name (the default), by last write or by size,
  // ReverseOrder the other way round. Only each directory's own entries
  // are put in order, as the walk goes, so the search's memory stays what
  // it is by name; a search in another order than by name does not ask
  // an index for the files it knows.
  TListingOrder Order() const { return FOrder; }  // TListingOrder::Name
  void SetOrder(TListingOrder Value) { FOrder = Value; }
  bool ReverseOrder() const { return FReverseOrder; }  // false
  void SetReverseOrder(bool Value) { FReverseOrder = Value; }
  void SetEncoding(const std::string& Value);
  // How SearchString and the files' text are read as characters
  // (qvx/platform/TextModel.h): the inner refine's TextModel, "UTF-8"
  // unless it names a single-byte character set. A name that is neither
  // raises EConvertError and changes nothing.
  const std::string& TextModel() const;  // "UTF-8"
  void SetTextModel(const std::string& Value);

  // SearchString (inherited accessors) is the inner refine's Template. A
  // value that does not compile is refused: SearchString keeps its value,
  // and the "Invalid search expression" message dialog is shown unless
  // InvalidSearchStringDialog is off.
  void SetTemplate(const TQVXSearchTemplate& Value) override;
  TQVXSearchTemplate GetTemplate() const override;
  // The parser's first message for the last SearchString refused (also one
  // refused while the component was read from a stream); empty when the
  // last value set was taken. A caller that reports errors its own way (a
  // console program) turns the dialog off and reads this instead.
  const std::string& SearchStringError() const { return FSearchStringError; }
  bool InvalidSearchStringDialog() const { return FInvalidSearchStringDialog; }  // true; not stored
  void SetInvalidSearchStringDialog(bool Value) { FInvalidSearchStringDialog = Value; }

  TNotifyEvent OnEnd;
  TNotifyEvent OnCancel;
  TNotifyEvent OnFinished;
  TQVXKTOnFoundEvent OnFound;
  TQVXKTOnFileChangeEvent OnDirChange;
  TQVXKTOnFileChangeEvent OnFileChange;
  TQVXKTOnFileErrorEvent OnFileError;

  // ---- Public ----

  // The full paths of the last search's found entries, until the next
  // Execute clears it. Never null.
  TStringList* FoundList() const { return FFoundList.get(); }
  // The inner refine that does the content test. Never null.
  TQVXRefine* Refine() const { return FRefine; }

  // The walk and content test the search uses in place of its own, or
  // nullptr (the default) for its own (DirectoryWalk.h). Not owned; it must
  // outlive every search that uses it. A component destroyed from a message
  // serviced inside another method's content test is not safe.
  TQVXKTWalkMethod* WalkMethod() const { return FWalkMethod; }
  void SetWalkMethod(TQVXKTWalkMethod* Value) { FWalkMethod = Value; }

  // The index the content test consults before it opens a file
  // (ContentPrefilter.h; the library's own is TQVXFileIndex), or nullptr,
  // the default, for none. Not owned; it must outlive every search that
  // uses it. Public only: the property system has no kind for a reference
  // to another component, so it is neither published nor stored. A
  // search's events and records are the same with and without one.
  //
  // But for one thing, where the index names the files the search must
  // examine (its KnownFiles, asked once per search with a content test,
  // after its Begin): then no directory is walked. For each Dirs entry to
  // walk, the named files its walk would examine are examined instead, as
  // the walk would and in its order, once per mask that selects them; the
  // files found, their records, the errors of their content tests and the
  // end events are the walk's. What differs is what the walk does with
  // entries no index names: OnFileChange comes only for the named files
  // (not for directories the masks select), and OnDirChange only for a
  // directory that holds an examined file, just before its first one (and
  // for a Dirs entry that is not there, with its OnFileError, as the walk
  // reports it); a directory without examined files is not reported.
  TQVXKTContentPrefilter* Index() const { return FIndex; }
  void SetIndex(TQVXKTContentPrefilter* Value) { FIndex = Value; }

  // What is done with each passing file's content while it is at hand, on
  // the content threads (PassedContent.h), or nullptr, the default, for
  // nothing. Not owned; public only, as Index. It must be set before a
  // search starts.
  TQVXKTPassedContent* PassedContent() const { return FPassedContent; }
  void SetPassedContent(TQVXKTPassedContent* Value) { FPassedContent = Value; }

  // Starts a search unless a threaded one is pending or running. Raises
  // EListError, before anything changes, when FileMasks, ExcludeMasks or
  // ExcludeDirMasks stands for more than 100 plain masks or holds a glob
  // that is refused (MaskGlob.h).
  void Execute();
  // Examines Entry as one more named entry of the search, on the calling
  // thread, whatever ThreadedSearch: OnFileChange, the filters IsPath
  // calls for, the content test on the stream Open answers, OnFound and
  // FoundList; what cannot be read or searched goes to OnFileError with
  // Entry's name. No end-of-search event is raised and FoundList is not
  // cleared, so that a caller can search streams in between the searches
  // of its Dirs, in the order it was given them. Nothing is done after a
  // Cancel that no search has cleared yet. Raises EListError as Execute
  // does, and Exception while a threaded search is pending or running.
  void SearchStream(const TQVXKTStreamEntry& Entry);
  // Sets the cancel flag and marks the worker terminated; the running
  // search ends at its next entry, and a search started while the flag is
  // still set (it is cleared at the end of a search) ends at once.
  void Cancel();

  // The search itself, on the calling (main) thread: walks each entry of
  // DirList with the masks of MaskList and reports what passes. Refine does
  // the content test when Expression is not empty (nullptr: the inner
  // refine); Options is accepted and not consulted, and Expression only
  // decides whether a content test happens and whether it can pass, while
  // Refine's Template and options decide what is searched. It does not
  // clear FoundList.
  void GrepFiles(const std::string& DirList, const std::string& MaskList, bool Recurse, int64_t MinSize,
                 int64_t MaxSize, TDateTime CreatedAfterBound, TDateTime CreatedBeforeBound,
                 TDateTime AccessedAfterBound, TDateTime AccessedBeforeBound, TDateTime ModifiedAfterBound,
                 TDateTime ModifiedBeforeBound, uint16_t Attr, TQVXRefine* ARefine, TQVXSearchOptions* Options,
                 const std::string& Expression);

  // The bound's value if Check is in CheckDates, else 0.
  TDateTime GetCheckDate(TQVXKTCheckDate Check) const;
  // The required-attribute word of the walk: 0x3F with fmAnyfile, else the
  // sum of 0x02 hidden, 0x04 system, 0x01 read-only, 0x20 archive.
  uint16_t getAttr() const;
  // The settings Execute walks with, from the properties: FileMasks split,
  // RecurseSubDirs, the size, attribute and date filters in force, a
  // content test when SearchString is not empty, and what the walk passes
  // over (the exclusions, hidden names, ignore files, the depth, binary
  // files). For examining an entry the walk did not find
  // (QVXKTExamineEntry): a file named explicitly, which the pass-over
  // settings do not reach. Raises EListError for more than 100 masks.
  TQVXKTWalkSettings WalkSettings() const;
  // Copies Value into bound Index (0 CreatedAfter ... 5 ModifiedBefore);
  // other indexes do nothing; a Value that is no TQVXKTDateTime (a form
  // reader may hand over anything) raises the assignment error.
  void SetDateTime(int32_t Index, const TPersistent* Value);

  // Opens the visual search builder on SearchString and SearchOptions,
  // through the inner refine's ShowDialog (which says what opens it, and
  // raises Exception where nothing can); true when the user confirmed.
  bool ShowBuilderDialog(TParentForm Form, int32_t X, int32_t Y);

protected:
  // Copies NearestLength, WholeWordsOnly and MatchCase of SearchOptions into
  // the inner refine.
  void GetChange(TObject* Sender) override;

private:
  friend class TQVXSSearchThread;
  class TSink;

  bool CancelTest() const;
  void DropWorker();
  // Fills in what the walk passes over and SkipBinary, from the properties.
  void SetPassOver(TQVXKTWalkSettings& Settings) const;

  std::string FFileMasks;
  std::string FDirs;
  int64_t FMinSize = 0;
  int64_t FMaxSize = 0;
  TQVXKTFileAttributes FAttributes{fmAnyfile};
  std::unique_ptr<TQVXKTDateTime> FDates[6];
  std::unique_ptr<TStringList> FFoundList;
  bool FInternalFoundList = true;
  bool FCancelled = false;
  bool FRecurseSubDirs = true;
  bool FThreadedSearch = true;
  TThreadPriority FThreadPriority = tpNormal;
  TQVXKTResults FResultValues{srsDir, srsFilename};
  TQVXKTCheckDates FCheckDates;
  int32_t FContentThreads = 1;
  std::string FExcludeMasks;
  std::string FExcludeDirMasks;
  bool FSkipHidden = false;
  bool FIgnoreFiles = false;
  int32_t FMaxDepth = QVXKTNoDepthLimit;
  bool FSkipBinaryFiles = false;
  std::string FEncoding;
  bool FFollowLinks = false;
  TListingOrder FOrder = TListingOrder::Name;
  bool FReverseOrder = false;
  TQVXSSearchThread* FThread = nullptr;           // not owned: it frees itself
  TQVXRefine* FRefine = nullptr;                  // owned (also as a child component)
  TQVXKTWalkMethod* FWalkMethod = nullptr;        // not owned
  TQVXKTContentPrefilter* FIndex = nullptr;       // not owned
  TQVXKTPassedContent* FPassedContent = nullptr;  // not owned
  std::string FSearchStringError;
  bool FInvalidSearchStringDialog = true;
  std::shared_ptr<TQVXKTLifeMark> FLife;
};

// The number of content-test workers that ContentThreads asks for (0:
// two more than the available cores, since a test waits on the kernel
// much of its time, and at most eight, beyond which the file opens of the
// tests queue for the kernel's descriptor table).
int QVXKTContentThreadCount(int32_t ContentThreads);
// The largest file a content-test worker reads whole into memory, when
// Threads of them run.
int64_t QVXKTContentMemoryLimit(int Threads);

}  // namespace qvx
