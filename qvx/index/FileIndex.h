// TQVXFileIndex: an index of a tree's files for searches run over it again
// and again. It answers "which files may hold these terms" from a trigram
// index (TrigramQuery.h) kept in one SQLite file (IndexStore.h), so that a
// search opens only those; every file it lets through is still tested by the
// search's own content test, so the search's answers are exactly a scan's.
//
// An application sets FileName, calls Refresh with the search it is about
// to run (which walks that search's directories, masks and filters with the
// library's own walk and brings the index up to date with what it finds),
// and sets the search's Index to the component. A search then asks the
// index once (Begin: the trigram tree over the postings, the candidates'
// ids, and the indexed files' identities) and, for each file, compares the
// identity the walk just saw (size, modification and status-change times,
// inode, device) with the one the index recorded. A file is trusted, and
// left unopened when it holds none of what the search needs, only if the
// two agree and its modification time lies more than RacyMargin before the
// moment its reading began (a file written within the clock's granularity
// of being read may have changed unseen). Every other file (changed, new, unread,
// not regular) is scanned as without an index. Searching without Refresh
// is therefore never wrong either, only slower where files have changed.
// Begin evaluates the tree at once and loads the files (a snapshot of the
// files table kept in one blob, IndexStore.h) on a thread of its own while
// the search's walk starts; should that reading fail, every file is a
// candidate and the search is a scan. One event a scan may give
// and a search through the index does not: a file ruled out is not read, so
// one that lacks the trigrams the expression needs but holds more hits of
// one of its other terms than the refine's MaxHits (64 Mi by default) is
// not reported as too large to search.
//
// Refresh adds the files the walk finds that the index lacks, reads again
// those whose identity changed (or that were read too recently to be
// trusted), and drops those it no longer finds: under the directories it
// walked, every indexed file it did not reach; elsewhere, those that are
// gone. Its directories and walk settings become the index's scope
// (IndexScope.h, kept in the file). The update after a search
// (RefreshFromRecord, RefreshAfterSearch) whose directories or settings
// are the scope's, or of an index with no scope yet, is such a refresh; any
// other reads only the new and changed files the scope holds (new ones
// only where the scope covers the search), and drops only the files under
// the search's directories that its walk would have examined by path and
// did not reach, once a look shows them gone or no longer regular: a
// search never shrinks the index to its own filters, nor grows it beyond
// its scope. Files are read on ReadThreads threads, which also file each one's
// postings (Postings.h); SQLite is written from the calling thread, in one
// transaction, so that the index never holds half a
// refresh. A file that cannot be read is left out (and so always scanned:
// the scan reports why it cannot be read), as is one larger than
// MaxFileSize.
//
// The index holds each file's text as its search reads it (IndexText.h),
// folded for the text model TextModel names (TrigramQuery.h): by Unicode's
// simple case folding for UTF-8, a..z as A..Z byte by byte for a
// single-byte set. A search whose text model folds otherwise than the
// index was made for, or that reads files in another encoding than the
// default, goes unhelped (every file a candidate); a Refresh for another
// folding than the file's reads every file anew.
//
// With Watch, Refresh also has Watchman (internal/Watchman.h) watch the
// tree (a server that outlives the process is started when none runs) and
// records in the index the clock Watchman gave just before the walk began.
// A search through an index that records a clock asks Watchman what
// changed since, and, where Watchman vouches for everything the walk
// would have judged, names the files it must examine without a walk
// (KnownFiles: its query's candidates and the changed files; the rest are
// trusted without being looked at; internal/WatchedTree.h). Anything that
// voids Watchman's promise leaves the search to walk, with one OnNote
// saying why. The update after such a search applies Watchman's changes
// instead of what the search's walk would have seen, and records the
// clock of Watchman's answer.
//
// Errors raise EQVXIndexError and leave the file as it was: an index file
// that cannot be created or written (a read-only or full disk:
// EQVXIndexUnwritable, and the file can still be read), one that is not an
// index of this library, of a newer format, or damaged, and one that
// another process keeps busy for longer than BusyTimeout. A reading opens
// the file for writing where it may, so that the journal of a write cut
// short is rolled back rather than making the index unreadable. An index of an
// older format is no error: it is made anew (OnRebuild says so) when it is
// first opened, for a search as for a refresh. Rebuild throws the old
// file's content away (also a damaged one) and starts anew.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <qvx/filesearch/ContentPrefilter.h>
#include <qvx/index/IndexError.h>
#include <qvx/platform/Component.h>
#include <qvx/platform/TextModel.h>

namespace qvx {

class TQVXSearchFileGrep;
class TQVXKTIndexStore;
class TQVXKTIndexRefresh;
struct TQVXKTIndexedFiles;
struct TQVXKTIndexRecord;
struct TQVXKTIndexScope;
struct TQVXKTSeenFile;
struct TQVXKTTrigramQuery;
struct TQVXKTWatchState;
enum class TQVXKTIndexFolding : uint8_t;

// How far a Refresh has come, for OnRefreshProgress.
struct TQVXKTIndexProgress {
  int64_t Files = 0;    // files the walk found to index
  int64_t ToRead = 0;   // of which new or changed
  int64_t Read = 0;     // of which read so far
  int64_t Bytes = 0;    // bytes read so far
  int64_t Removed = 0;  // rows dropped
  bool Done = false;
};
using TQVXKTIndexProgressEvent = std::function<void(TObject* Sender, const TQVXKTIndexProgress& Progress)>;
// Why the index throws its file's content away and starts anew.
using TQVXKTIndexRebuildEvent = std::function<void(TObject* Sender, const std::string& Reason)>;
// Why a search or a refresh goes without Watchman this time.
using TQVXKTIndexNoteEvent = std::function<void(TObject* Sender, const std::string& Note)>;

class TQVXFileIndex : public TComponent, public TQVXKTContentPrefilter {
public:
  explicit TQVXFileIndex(TComponent* AOwner);
  ~TQVXFileIndex() override;
  std::string ClassName() const override { return "TQVXFileIndex"; }
  const TPropertyList& PublishedProperties() const override;

  // ---- Published properties (defaults in the comments) ----

  const std::string& FileName() const { return FFileName; }  // ""
  void SetFileName(const std::string& Value);
  // Milliseconds to wait for another process's hold on the file.
  int32_t BusyTimeout() const { return FBusyTimeout; }  // 5000
  void SetBusyTimeout(int32_t Value);
  // Threads that read files for Refresh; 0: one per core the process may
  // use (platform/AvailableCores.h; the walk ahead of a refresh: at most 8).
  int32_t ReadThreads() const { return FReadThreads; }  // 0
  void SetReadThreads(int32_t Value);
  // Milliseconds before its reading began that a file's modification time
  // must lie for the file to be trusted.
  int32_t RacyMargin() const { return FRacyMargin; }  // 2000
  void SetRacyMargin(int32_t Value);
  // Larger files are not indexed (and so always scanned).
  int64_t MaxFileSize() const { return FMaxFileSize; }  // 256 MiB
  void SetMaxFileSize(int64_t Value);
  // The text model (platform/TextModel.h) whose folding Refresh indexes
  // with; a name that is none raises EConvertError and changes nothing.
  const std::string& TextModel() const { return FTextModel; }  // "UTF-8"
  void SetTextModel(const std::string& Value);
  // Refresh has Watchman watch the tree and records its clock.
  bool Watch() const { return FWatch; }  // false
  void SetWatch(bool Value) { FWatch = Value; }
  // Milliseconds Watchman may keep silent before a search walks instead.
  int32_t WatchTimeout() const { return FWatchTimeout; }  // 1000
  void SetWatchTimeout(int32_t Value);

  // ---- Public ----

  // On the calling thread, about ten times a second and once at the end.
  TQVXKTIndexProgressEvent OnRefreshProgress;
  // On the calling thread, before the file is made anew.
  TQVXKTIndexRebuildEvent OnRebuild;
  // On the calling thread, each time Watchman cannot stand for a walk.
  TQVXKTIndexNoteEvent OnNote;

  // Brings the index up to date with the files Search would test; answers
  // the last progress.
  TQVXKTIndexProgress Refresh(TQVXSearchFileGrep& Search);
  // Refresh without a walk of its own, for "search, then refresh": after
  // StartRecord (which creates the file when missing, and raises when it
  // cannot be written), the candidates Begin hands out note every regular
  // file the search's content test asks about, with the identity the
  // search's walk saw, from whichever thread asks; a search then goes
  // through the index as it stands. RefreshFromRecord, called once Search
  // has walked its directories to the end (not after a cancelled or
  // failed search: StopRecord then), brings the index up to date from that
  // note exactly as Refresh(Search) would from its own walk: those are the
  // files Refresh's walk would reach, given the same masks, filters and
  // ignore settings. Named files outside Search's directories are not
  // added. When no content test asked (an empty expression, a walk method
  // of the application's own), it calls Refresh(Search).
  void StartRecord();
  TQVXKTIndexProgress RefreshFromRecord(TQVXSearchFileGrep& Search);
  void StopRecord();
  // The update RefreshFromRecord makes, from a walk of its own: for a
  // search that was cut short and saw only part of its tree.
  TQVXKTIndexProgress RefreshAfterSearch(TQVXSearchFileGrep& Search);
  // Empties the index in one write transaction, so that a search that has
  // it open waits for it rather than losing the file; a damaged index (one
  // whose header still bears the index's marks) is replaced. A missing or
  // empty file is made an index; anything else (a user's file, another
  // program's database) raises EQVXIndexError and is left untouched.
  void Rebuild();
  // The index file for the tree Dir at its default place: in
  // $XDG_CACHE_HOME/qvxsearch/ (~/.cache/qvxsearch/ without it, or with a
  // relative one), which is made with mode 0700 when missing; named after
  // the tree's absolute path (its tail, made of letters, digits, ".", "_"
  // and "-"), and a hash of that path and of Dir as spelled, since the
  // index keeps paths as the search forms them from Dir. Raises
  // EQVXIndexError when there is no home folder or the folder cannot be made.
  static std::string DefaultFileName(const std::string& Dir);
  // Lets go of the file; the next use opens it again.
  void Close();
  // Files indexed.
  int64_t FileCount();

  std::shared_ptr<const TQVXKTContentCandidates> Begin(const TQVXKTContentKey& Key) override;
  // Where the index records a clock and Watchman vouches for the tree: the
  // candidates Begin just gave for Key and the changed files; else nothing
  // (and OnNote says why).
  std::optional<TQVXKTKnownFiles> KnownFiles(const TQVXKTContentKey& Key, const std::vector<std::string>& Dirs,
                                             const TQVXKTWalkSettings& Settings) override;

private:
  TQVXKTIndexStore& Store(bool Write);
  // Refresh (DefinesScope) and RefreshAfterSearch.
  TQVXKTIndexProgress Walk(TQVXSearchFileGrep& Search, bool DefinesScope);
  // The refresh's second half, shared by Refresh and RefreshFromRecord:
  // the index made to hold Seen under Dirs, and Transaction committed.
  // Seen's positions are in LookedUpIn, and stand for Indexed only when it
  // is LookedUpIn.
  TQVXKTIndexProgress Update(TQVXKTIndexRefresh& Transaction, const TQVXKTIndexScope& Searched, bool DefinesScope,
                             std::shared_ptr<const TQVXKTIndexedFiles> Indexed, const std::vector<TQVXKTSeenFile>& Seen,
                             const TQVXKTIndexedFiles* LookedUpIn);
  int ReadThreadCount() const;
  // The watch's part of a refresh: the record started before a walk (or
  // nothing), the update after a search KnownFiles answered, and the
  // record written (or dropped) in Update's transaction.
  std::unique_ptr<TQVXKTWatchState> StartWatch(TQVXKTIndexStore& S, const std::vector<std::string>& Dirs,
                                               const TQVXKTWalkSettings& Settings);
  void CompleteCandidates();
  TQVXKTIndexProgress RefreshFromWatch(TQVXSearchFileGrep& Search);
  void WriteWatch(TQVXKTIndexRefresh& Transaction);
  void Note(const std::string& Text);
  std::shared_ptr<const TQVXKTIndexedFiles> Files();

  std::string FFileName;
  int32_t FBusyTimeout = 5000;
  int32_t FReadThreads = 0;
  int32_t FRacyMargin = 2000;
  int64_t FMaxFileSize = int64_t(256) << 20;
  std::string FTextModel = QVXKTUtf8TextModel;
  bool FWatch = false;
  int32_t FWatchTimeout = 1000;
  std::unique_ptr<TQVXKTIndexStore> FStore;
  void WaitForFiles();

  std::shared_ptr<const TQVXKTIndexedFiles> FFiles;                             // as last read
  int64_t FFilesVersion = 0;                                                    // the file's data_version then
  std::shared_future<std::shared_ptr<const TQVXKTIndexedFiles>> FPendingFiles;  // being read
  int64_t FPendingVersion = 0;
  std::unique_ptr<TQVXKTTrigramQuery> FLastQuery;  // the last Begin's query, folding and answer
  TQVXKTIndexFolding FLastFolding{};
  std::shared_ptr<const TQVXKTContentCandidates> FLastCandidates;
  std::shared_ptr<TQVXKTIndexRecord> FRecord;  // between StartRecord and its end
  int64_t FLastVersion = 0;                    // the file's data_version at the last Begin
  // The last Begin's candidates hold only their own files' rows (a watched
  // tree, KnownFiles); CompleteCandidates gives them every row.
  bool FLastPartial = false;
  std::unique_ptr<TQVXKTWatchState> FWatched;  // what the last KnownFiles answered by
  TQVXKTWatchState* FWatchNote = nullptr;      // the record an Update writes
};

}  // namespace qvx
