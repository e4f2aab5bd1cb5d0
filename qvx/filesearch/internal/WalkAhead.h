// The walk ahead: the parallel half of a file search whose content test
// runs on several threads.
//
// The search's own walk (DirectoryWalk.h) stays on the main thread and
// raises every event there, in the order a sequential search raises them.
// Ahead of it, a walker thread lists the directories the walk will come to,
// in the same order, and a pool of workers examines (stat) the entries the
// masks select and tests the content of those that will need a test. The
// walk then takes each listing, entry and answer as it comes to them, and
// waits only where the pool has not got that far yet.
//
// Nothing here touches a component, raises an event or runs a handler. What
// the main thread decides live (the date checks, and the expression and
// options, which a handler may change mid-search) stays decided there: the
// pool works under a snapshot (TQVXKTSpeculation) that the main thread
// publishes, and an answer made under a snapshot that no longer tests
// alike is not used; the walk then tests that file itself.
//
// Bounds, none of which grows with the tree, a directory or the matches:
// - tests: at most 2,048 + 128 per worker entries are queued or examined
//   ahead of the walk; an entry's record (TQVXKTAheadEntry, about 300
//   bytes) is made in blocks of 64 as its test is queued and let go of
//   once the walk has taken it and its test has ended, so a directory of
//   any size holds a few blocks of records at a time;
// - listings: the directories listed ahead of the walk (queued for it, or
//   listed by a worker and not yet taken) hold at most 65,536 names
//   between them (a listing's path, held twice, counting a name for every
//   20 bytes, so that deep trees are bounded in bytes too), beyond those being listed at the moment (one each for
//   the walker and the workers, however large), and at most 4,096
//   directories; a directory's own listing costs its names and 9 bytes an
//   entry besides (what the walk passes over, each entry's slot, the
//   masks' matches), as it does the walk itself;
// - files: each worker holds one file's buffer (TQVXKTFileContentTest,
//   the memory limit the search gives it), and for the files searched
//   block by block one block's buffer and a stream's 64 KiB
//   (ReusedBuffer.h), all reused from file to file;
// - descriptors: at most 128 directories stay open for their tests to
//   open entries relative to them (each closed once the last test inside
//   it ends; beyond that the tests go by path).
// The walk itself holds the listings of the directories it is in, from
// the one it started from down, as a sequential walk does, and each of
// them its path (the walker keeps no copy of its own once it has a
// listing).
//
// Waiting: what a thread waits for is mostly microseconds away, so the walk
// and the workers look again for a few microseconds before they sleep
// (where the cores granted give each of them one of its own), a
// sleeping walk is woken only for the entry it waits on, by the worker
// that reaches it and without a lock (WakeSignal.h), and sleeping
// workers wake each other one by one rather than all at once. The walker
// queues one job for the entries of a directory, and a worker takes a few
// consecutive tests of it at a time from a long queue, so that the lock
// they share is taken a turn per directory and per few files, not twice
// per file. The order is restored
// where the walk takes the answers: it takes them in its own order, and
// the workers run at most the bound on tests ahead of it (below), which
// is the reorder window.
// The workers also list directories ahead of the walker, the
// subdirectories of each directory they list as far as a bound lets, so
// that listing, the walker's own part, runs in parallel too; such a
// listing keeps its directory open for the tests within the same bound of
// open directories.
// Stop gives everything up at once: the walker and the queued tests end,
// and a running test ends at its next pump of the messages (the workers'
// own pump hook raises there).
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <qvx/filesearch/internal/AheadTest.h>
#include <qvx/filesearch/internal/ContentTester.h>
#include <qvx/filesearch/internal/WakeSignal.h>
#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/filesearch/IgnoreScope.h>
#include <qvx/filesearch/PassedContent.h>
#include <qvx/platform/DirectoryEnumeration.h>

namespace qvx {

struct TQVXKTWalkSettings;

// One entry that a mask selects, as a worker left it.
struct TQVXKTAheadEntry {
  size_t Index = 0;  // in the listing
  bool ExamineDone = false;
  bool Present = false;
  TSearchRec Entry;
  bool Tested = false;                    // Passed and Error hold an answer made under Key
  const TQVXKTContentKey* Key = nullptr;  // kept alive by the pool
  bool Passed = false;
  bool Aborted = false;
  TQVXKTFileError Error;
  std::shared_ptr<void> Made;  // what the search's TQVXKTPassedContent made of a file that passed
  bool Consumed = false;       // main thread only

  std::atomic<uint8_t> Stage{0};  // 0 queued, 1 examined, 2 done
  std::atomic<bool> Abort{false};
};

// One directory of the walk, listed ahead.
struct TQVXKTAheadDir {
  explicit TQVXKTAheadDir(const std::string& Dir) : Dir(Dir), Listing(Dir) {}

  std::string Dir;    // with its trailing "/"
  int32_t Depth = 0;  // below the directory the walk started from
  TDirectoryListing Listing;
  std::shared_ptr<const TQVXKTIgnoreScope> Scope;  // under IgnoreFiles, its ignore rules
  TQVXKTWalkedDirPtr Inside;                       // under FollowLinks, it and those above it
  std::vector<TQVXKTIgnoreProblem> Problems;       // met reading them, for the walk to report
  std::vector<uint8_t> PassedOver;                 // QVXKTPassedOverEntries of the listing
  std::vector<int32_t> SlotOf;                     // per listing index: its entry, or -1
  std::vector<std::vector<int32_t>> MaskMatches;   // per mask: the listing indexes it matches
  std::vector<int32_t> IndexOf;                    // per entry: its listing index
  std::atomic<int32_t> Pending{1};                 // tests still to end, and the walker
  std::atomic<int64_t>* OpenHandles = nullptr;     // counts the open directory, if set
  void TestEnded();

  // The entries, in the order the masks first select them, in blocks of
  // kBlock: a block is made by the walker before the tests of its entries
  // are queued, and let go of by the walk once it has taken every entry
  // of the block and their tests have ended.
  static constexpr size_t kBlock = 64;
  size_t EntryCount() const { return IndexOf.size(); }
  TQVXKTAheadEntry& Entry(size_t Slot) const { return Blocks[Slot / kBlock].load()[Slot % kBlock]; }
  bool Made(size_t Slot) const { return Blocks[Slot / kBlock].load(std::memory_order_acquire) != nullptr; }
  void MakeBlocks(size_t First, size_t Last);  // walker only
  void LetGoUpTo(size_t Taken);                // walk only: every entry before Taken taken
  ~TQVXKTAheadDir();

private:
  std::unique_ptr<std::atomic<TQVXKTAheadEntry*>[]> Blocks;
  size_t BlockCount = 0;
  size_t LetGo = 0;    // walk only: the blocks let go of, from the first
  size_t EndedTo = 0;  // walk only: the entries of block LetGo seen ended
  friend class TQVXKTWalkAhead;
};

class TQVXKTWalkAhead {
public:
  using TAnswer = TQVXKTAheadAnswer;

  // Starts the walker over the entries of Dirs (as the search splits them)
  // and Threads workers; Passed (nullptr: none) is given each file that
  // passes a test in memory.
  TQVXKTWalkAhead(const std::vector<std::string>& Dirs, const TQVXKTWalkSettings& Settings, int Threads,
                  TQVXKTSpeculation Start, int64_t MemoryLimit, TQVXKTPassedContent* Passed = nullptr);
  ~TQVXKTWalkAhead();
  TQVXKTWalkAhead(const TQVXKTWalkAhead&) = delete;
  TQVXKTWalkAhead& operator=(const TQVXKTWalkAhead&) = delete;

  // The walk's next directory, which must be Dir ("/" ended); nullptr when
  // the walk ahead has stopped or lost step (the walk lists Dir itself).
  std::shared_ptr<TQVXKTAheadDir> TakeDirectory(const std::string& Dir);

  // Waits until the entry at listing index Index of D has been examined;
  // false when it has vanished. Pump runs every few milliseconds of waiting.
  // Ahead receives the entry's record for its answer, nullptr when it has
  // none; it stays valid until Taken for the same index.
  bool Examined(TQVXKTAheadDir& D, size_t Index, TSearchRec& Entry, const std::function<void()>& Pump,
                TQVXKTAheadEntry*& Ahead);
  // The walk is done with the entry at listing index Index of D (the first
  // time a mask selected it): its record may go.
  void Taken(TQVXKTAheadDir& D, size_t Index);

  // The pool's answer for E under Live: waits for it, running Pump every
  // few milliseconds of waiting; when Pump answers true the test is given
  // up (Aborted). NotMade when the pool made no answer under a key that
  // tests as Live does. With Ready, Made takes what Passed made of it.
  TAnswer Answer(TQVXKTAheadEntry& E, const TQVXKTContentKey& Live, bool& Passed, TQVXKTFileError& Error,
                 const std::function<bool()>& Pump, std::shared_ptr<void>* Made = nullptr);

  // What later tests run under.
  void Publish(TQVXKTSpeculation Now);
  const TQVXKTSpeculation& Published() const { return FPublishedHere; }

  // Gives up everything still to do; for good.
  void Stop();
  bool Stopped() const { return FStop.load(); }

private:
  // A subdirectory listed by a worker before the walker comes to it.
  struct TListing {
    std::string Dir;
    int32_t Depth = 0;
    std::string Name;                                 // Dir's last component
    std::shared_ptr<const TQVXKTIgnoreScope> Parent;  // the ignore rules of the directory holding it
    TQVXKTWalkedDirPtr Inside;                        // under FollowLinks, it and those above it
    std::shared_ptr<TQVXKTAheadDir> Result;           // nullptr when listing it failed
    std::vector<std::shared_ptr<TListing>> Subdirs;   // with Result
    bool Queued = false;                              // a worker has been asked to list it
    std::atomic<bool> Claimed{false};                 // a worker or the walker lists it
    bool Done = false;                                // under FLock
  };
  // The tests of a run of consecutive entries of one directory (Entries
  // First to Last) or, taken from its own queue, the listing of one
  // directory.
  struct TJob {
    std::shared_ptr<TQVXKTAheadDir> Dir;
    size_t First = 0, Last = 0;
    std::shared_ptr<TListing> List;
  };

  void WalkerMain(std::vector<std::string> Dirs);
  void WalkDir(const std::string& Dir, const std::shared_ptr<TListing>& Listed);
  std::shared_ptr<TQVXKTAheadDir> ListDirectory(const std::string& Dir, const TListing* Listed) const;
  void SelectEntries(TQVXKTAheadDir& D) const;
  std::vector<std::shared_ptr<TListing>> SubdirectoriesOf(TQVXKTAheadDir& D, bool Queue);
  void QueueListings(const std::vector<std::shared_ptr<TListing>>& Subdirs, bool Bounded);
  void WakeWorkers();
  void WorkerMain();
  // A worker's copy of the snapshot, taken again when it changes.
  void RunJob(TJob& Job, TQVXKTFileContentTest& Tester, TQVXKTSeenSpeculation& Seen);
  void RunListing(TListing& List);
  void RunTest(TQVXKTAheadDir& D, TQVXKTAheadEntry& E, TQVXKTFileContentTest& Tester, TQVXKTSeenSpeculation& Seen);
  // Keeps D's directory open for its tests while the bound lets.
  bool KeepHandle(TQVXKTAheadDir& D);
  // For is what a worker or the walker wakes the sleeping walk for.
  template <class TReady>
  bool WaitFor(const void* For, TReady&& Ready, const std::function<bool()>& Pump);
  void QueueTests(const std::shared_ptr<TQVXKTAheadDir>& A);
  void WakeWalkWaitingFor(const void* For);

  const TQVXKTWalkSettings& FSettings;
  const int64_t FMemoryLimit;
  int FSpins = 0;  // how long a thread looks again before it sleeps
  TQVXKTPassedContent* const FPassed;
  std::atomic<bool> FStop{false};

  // FDirLock: the directories handed from the walker to the walk.
  std::mutex FDirLock;
  std::condition_variable FDirWake;  // a directory, the walker's end, or stop
  std::condition_variable FDirRoom;  // room for more directories, or stop
  std::deque<std::shared_ptr<TQVXKTAheadDir>> FDirs;
  std::atomic<size_t> FDirsQueued{0};  // FDirs.size(), to look at without the lock
  bool FWalkerDone = false;
  bool FMainWaitingDir = false;
  bool FWalkerNeedsDirRoom = false;
  // FLock: the other waits of the walker and of the walk.
  std::mutex FLock;
  std::condition_variable FWalkerWake;        // room ahead, a listing done, or stop
  std::atomic<bool> FWalkerNeedsRoom{false};  // the walker waits for the walk to catch up
  // The walk's sleep on an entry's stage (or a directory's records).
  TQVXKTWakeSignal FMainSignal;
  std::atomic<int64_t> FEntriesAhead{0};  // submitted, not yet taken by the walk
  int64_t FEntriesAheadLimit = 0;
  std::atomic<int64_t> FNamesAhead{0};  // of the listings not yet taken by the walk
  // FJobLock: the queue of work for the workers.
  std::mutex FJobLock;
  std::condition_variable FWorkerWake;              // a job, or stop
  std::deque<TJob> FJobs;                           // tests, in the walk's order, a job a directory
  size_t FTestsQueued = 0;                          // the entries FJobs holds
  std::deque<std::shared_ptr<TListing>> FListJobs;  // listings, the next needed first
  int FIdleWorkers = 0;                             // asleep on FWorkerWake
  std::atomic<int64_t> FJobsQueued{0};              // the jobs of both queues, to look at without the lock
  std::atomic<int64_t> FListingsAhead{0};           // queued listings the walker has not taken
  std::atomic<int64_t> FListingsReady{0};           // of those, listed by a worker
  std::atomic<int64_t> FOpenHandles{0};             // directories kept open for their tests
  // FSpecLock: the snapshot the tests run under.
  std::mutex FSpecLock;
  TQVXKTSpeculation FSpeculation;
  std::atomic<uint64_t> FSpecVersion{0};
  TQVXKTSpeculation FPublishedHere;                            // the main thread's copy
  std::vector<std::shared_ptr<const TQVXKTContentKey>> FKeys;  // every key published (main thread)

  std::thread FWalker;
  std::vector<std::thread> FWorkers;
};

}  // namespace qvx
