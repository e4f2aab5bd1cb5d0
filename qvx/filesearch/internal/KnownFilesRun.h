// The parallel half of a search that examines the files a prefilter named
// (KnownFilesPlan.h) instead of walking: workers look at the plan's files
// and test their content in the plan's order, ahead of the search, which
// stays on the main thread, raises every event there in order and takes
// each look and answer as it comes to it, waiting only where the workers
// have not got that far.
//
// As with the walk ahead (WalkAhead.h), nothing here touches a component
// or raises an event: the workers test under the snapshot the main thread
// publishes (TQVXKTSpeculation), and an answer made under a snapshot that
// no longer tests alike is not used; the search then tests that file
// itself. A look is the prefilter's where the worker found it serves (see
// QVXKTKnownLookServes), else the worker's own.
//
// Bounds: the workers stay within a window of files ahead of the search,
// so that what they hold (answers, and what TQVXKTPassedContent made of
// passing files) stays bounded however many files are named; each worker
// holds one file's buffer. Stop gives up everything at once: queued files
// are left, and a running test ends at its next pump of the messages.
//
// One file of the unit QVXSearchFileGrep, not installed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <qvx/filesearch/internal/KnownFilesPlan.h>
#include <qvx/filesearch/internal/WalkAhead.h>

namespace qvx {

// Whether the prefilter's look at a file stands for the search's own: it
// holds neither the creation nor the access time, so not where a bound in
// force or the record asks for one of them.
bool QVXKTKnownLookServes(const TQVXKTWalkSettings& Settings, TQVXKTCheckDates CheckDates, TQVXKTResults Results);

// The look at one named file as the search takes it: the prefilter's where
// Serves, else one of its own; false when the file is not there (any more).
bool QVXKTLookAtKnown(const TQVXKTKnownSlot& Slot, bool Serves, TSearchRec& Entry);

class TQVXKTKnownFilesRun {
public:
  using TAnswer = TQVXKTAheadAnswer;

  // Starts Threads workers over Plan's slots (Plan and Settings must
  // outlive the run). Serves: whether the prefilter's looks serve under the
  // settings, check dates and record as the search began.
  TQVXKTKnownFilesRun(const TQVXKTKnownPlan& Plan, const TQVXKTWalkSettings& Settings, bool Serves, int Threads,
                      TQVXKTSpeculation Start, int64_t MemoryLimit, TQVXKTPassedContent* Passed = nullptr);
  ~TQVXKTKnownFilesRun();
  TQVXKTKnownFilesRun(const TQVXKTKnownFilesRun&) = delete;
  TQVXKTKnownFilesRun& operator=(const TQVXKTKnownFilesRun&) = delete;

  // The workers' look at slot I, which the search has come to (the slots
  // must be come to in order): false when they made none (stopped); else
  // Present whether the file is there, Entry the look, Own whether it is
  // the worker's own rather than the prefilter's. Pump runs every few
  // milliseconds of waiting.
  bool Look(size_t I, bool& Present, TSearchRec& Entry, bool& Own, const std::function<void()>& Pump);

  // The workers' answer for slot I under Live, as TQVXKTWalkAhead::Answer
  // gives one.
  TAnswer Answer(size_t I, const TQVXKTContentKey& Live, bool& Passed, TQVXKTFileError& Error,
                 const std::function<bool()>& Pump, std::shared_ptr<void>* Made = nullptr);

  // What later tests run under.
  void Publish(TQVXKTSpeculation Now);
  const TQVXKTSpeculation& Published() const { return FPublishedHere; }

  // Gives up everything still to do; for good.
  void Stop();

private:
  struct TSlot {
    std::atomic<uint8_t> Stage{0};  // 0 waiting, 1 looked at, 2 done
    std::atomic<bool> Abort{false};
    bool Present = false;
    bool Own = false;
    TSearchRec Entry;
    bool Tested = false;  // Passed and Error hold an answer made under Key
    bool Aborted = false;
    const TQVXKTContentKey* Key = nullptr;  // kept alive by FKeys
    bool Passed = false;
    TQVXKTFileError Error;
    std::shared_ptr<void> Made;
  };
  void WorkerMain();
  void RunSlot(size_t I, TQVXKTFileContentTest& Tester, TQVXKTSeenSpeculation& Seen);
  // Wakes the workers waiting for room in the window.
  void WakeRoom();
  void Reached(size_t I, uint8_t Stage);
  template <class TReady>
  bool WaitFor(size_t I, TReady&& Ready, const std::function<bool()>& Pump);

  const TQVXKTKnownPlan& FPlan;
  const TQVXKTWalkSettings& FSettings;
  const bool FServes;
  const int64_t FMemoryLimit;
  TQVXKTPassedContent* const FPassed;
  std::deque<TSlot> FSlots;
  size_t FWindow = 0;
  std::atomic<bool> FStop{false};
  std::atomic<size_t> FNext{0};   // the next slot a worker takes
  std::atomic<size_t> FTaken{0};  // the slot the search has come to
  // FLock: the waits of the workers for room and of the search for a slot.
  std::mutex FLock;
  std::condition_variable FRoom;
  std::condition_variable FMainWake;
  std::atomic<int> FRoomWaiters{0};
  std::atomic<size_t> FMainWaitingFor;
  // FSpecLock: the snapshot the tests run under.
  std::mutex FSpecLock;
  TQVXKTSpeculation FSpeculation;
  std::atomic<uint64_t> FSpecVersion{0};
  TQVXKTSpeculation FPublishedHere;
  std::vector<std::shared_ptr<const TQVXKTContentKey>> FKeys;  // every key published (main thread)
  std::vector<std::thread> FWorkers;
};

}  // namespace qvx
