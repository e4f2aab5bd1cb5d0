#include <qvx/filesearch/internal/WalkAhead.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/platform/Application.h>
#include <qvx/platform/AvailableCores.h>
#include <qvx/platform/FileAttributes.h>

namespace qvx {

namespace {

// How far the walker may run ahead of the walk: the entries queued or
// examined, and the directories listed and the names they hold.
// Each entry ahead costs its record and its name (some 500 bytes with the
// allocator's share, in every worker's arena): 4,096 + 256 a worker kept
// the peak of a search at -j13 between 15 and 17 MiB, 2,048 + 128 keeps it
// at 14 MiB. That is still some eight milliseconds of tests at -j13 on the
// Linux tree, and measured as fast.
constexpr int64_t kEntriesAheadBase = 2048;
constexpr int64_t kEntriesAheadPerWorker = 128;
constexpr size_t kDirsAhead = 4096;
constexpr int64_t kNamesAhead = 65536;
// How many of those may keep their directory open for the tests.
constexpr int64_t kOpenHandles = 128;
// How many directories the workers may list ahead of the walker.
constexpr int64_t kListingsAhead = 1024;
// Below this many listed and waiting for the walker, listing comes first.
constexpr int64_t kListingsReadyLow = 16;
// The most tests a worker takes at once.
constexpr size_t kBatch = 8;
// How long the walk waits before it services the messages once more.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);
// About twenty microseconds of spinning, where the cores allow it.
constexpr int kSpins = 2000;

// Makes the process's descriptor table hold Count descriptors before the
// pool's threads start. The kernel grows the table as descriptors are
// opened past its size (64 at first, doubling), and in a process of several
// threads each growth waits for an RCU grace period while every other
// thread that opens or closes a descriptor waits for the growth. With 128
// directories kept open and the workers' files, a search started with a
// small table (from a script, make or a program's spawn, which pass on only
// a few descriptors) grew it twice while its workers opened files: -l of a
// term found nowhere in the Linux tree at -j8 took 247 ms that way where it
// took 190 ms started from interactive bash, whose descriptor 255 makes the
// table large from the start. With one thread the growth waits for
// nothing; the table never shrinks, and a descriptor above the process's
// limit is not asked for.
void ReserveDescriptors(int Count) {
  const int Probe = ::open("/", O_PATH | O_CLOEXEC);
  if (Probe < 0) return;
  if (const int High = ::fcntl(Probe, F_DUPFD_CLOEXEC, Count - 1); High >= 0) ::close(High);
  ::close(Probe);
}

thread_local TQVXKTAheadEntry* tCurrent = nullptr;
thread_local const std::atomic<bool>* tStop = nullptr;

bool DotOrDotDot(const std::string& Name) { return Name == "." || Name == ".."; }

// What a listing ahead counts against the bound on names ahead: its names,
// and its path, held twice (the directory's and its listing's), at about
// forty bytes a name. Below a few levels the path is nothing beside the
// names; in a tree thousands of levels deep it is most of what a listing
// holds, and the listings ahead of the walk would otherwise hold memory
// that grows with the depth times the number of them.
int64_t HeldNames(const TQVXKTAheadDir& D) {
  return static_cast<int64_t>(D.Listing.Count()) + static_cast<int64_t>(D.Dir.size()) / 20;
}

}  // namespace

TQVXKTAheadDir::~TQVXKTAheadDir() {
  for (size_t B = 0; B < BlockCount; ++B) delete[] Blocks[B].load();
}

void TQVXKTAheadDir::MakeBlocks(size_t First, size_t Last) {
  for (size_t B = First / kBlock; B < BlockCount && B * kBlock < Last; ++B) {
    if (Blocks[B].load(std::memory_order_relaxed) != nullptr) continue;
    const size_t Begin = B * kBlock, Size = std::min(kBlock, EntryCount() - Begin);
    auto* Made = new TQVXKTAheadEntry[Size];
    for (size_t I = 0; I < Size; ++I) Made[I].Index = static_cast<size_t>(IndexOf[Begin + I]);
    Blocks[B].store(Made);
  }
}

void TQVXKTAheadDir::LetGoUpTo(size_t Taken) {
  for (; LetGo < BlockCount; ++LetGo, EndedTo = 0) {
    const size_t Begin = LetGo * kBlock, End = std::min(Begin + kBlock, EntryCount());
    if (End > Taken) return;
    // A block never made (the pool stopped first) has nothing to let go.
    TQVXKTAheadEntry* B = Blocks[LetGo].load();
    if (B == nullptr) continue;
    // A test the walk did not wait for may still be running: the block
    // waits for it, and is looked at again as the walk takes more.
    for (; EndedTo < End - Begin; ++EndedTo)
      if (B[EndedTo].Stage.load(std::memory_order_acquire) < 2) return;
    Blocks[LetGo].store(nullptr);
    delete[] B;
  }
}

void TQVXKTAheadDir::TestEnded() {
  // The last one out closes the directory: nobody opens through it after.
  if (Pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (OpenHandles != nullptr && Listing.Handle() >= 0) OpenHandles->fetch_sub(1);
  Listing.ReleaseHandle();
}

TQVXKTWalkAhead::TQVXKTWalkAhead(const std::vector<std::string>& Dirs, const TQVXKTWalkSettings& Settings, int Threads,
                                 TQVXKTSpeculation Start, int64_t MemoryLimit, TQVXKTPassedContent* Passed)
    : FSettings(Settings),
      FMemoryLimit(MemoryLimit),
      FPassed(Passed),
      FSpeculation(Start),
      FPublishedHere(std::move(Start)) {
  if (FPublishedHere.Key) FKeys.push_back(FPublishedHere.Key);
  FEntriesAheadLimit = kEntriesAheadBase + kEntriesAheadPerWorker * Threads;
  // Spinning only pays where every thread of the pool (the workers, the
  // walker and the walk) has a core of its own: on fewer, a thread that
  // spins keeps the one it waits for off the core.
  FSpins = QVXKTAvailableCores() >= Threads + 2 ? kSpins : 0;
  // What the pool may hold open at once: the directories kept open, a
  // listing being read by the walker and by each worker (two descriptors
  // each while its names are read), each worker's file, and room for the
  // application's own.
  ReserveDescriptors(static_cast<int>(kOpenHandles) + 3 * (Threads + 1) + 64);
  FWorkers.reserve(static_cast<size_t>(Threads));
  try {
    for (int I = 0; I < Threads; ++I) FWorkers.emplace_back([this] { WorkerMain(); });
    FWalker = std::thread([this, Dirs] { WalkerMain(Dirs); });
  } catch (...) {
    Stop();
    for (std::thread& W : FWorkers) W.join();
    throw;
  }
}

TQVXKTWalkAhead::~TQVXKTWalkAhead() {
  Stop();
  if (FWalker.joinable()) FWalker.join();
  for (std::thread& W : FWorkers) W.join();
}

void TQVXKTWalkAhead::Stop() {
  FStop.store(true);
  { std::lock_guard Guard(FLock); }
  { std::lock_guard Guard(FJobLock); }
  { std::lock_guard Guard(FDirLock); }
  FDirWake.notify_all();
  FDirRoom.notify_all();
  FWalkerWake.notify_all();
  FWorkerWake.notify_all();
  FMainSignal.Wake();
}

void TQVXKTWalkAhead::Publish(TQVXKTSpeculation Now) {
  FPublishedHere = Now;
  // Entries point at the key they were tested under: every key published
  // lives as long as the pool.
  if (Now.Key) FKeys.push_back(Now.Key);
  std::lock_guard Guard(FSpecLock);
  FSpeculation = std::move(Now);
  FSpecVersion.fetch_add(1);
}

// ---------------------------------------------------------------------------
// The walker: the walk's own order, without events.

void TQVXKTWalkAhead::WalkerMain(std::vector<std::string> Dirs) {
  ::pthread_setname_np(::pthread_self(), "qvx-walker");
  try {
    for (const std::string& Dir : Dirs) {
      if (FStop.load()) break;
      WalkDir(Dir, nullptr);
    }
  } catch (...) {
    // Out of memory, most likely: the walk goes on by itself, and waits for
    // nothing the walker was still to hand it.
    Stop();
  }
  {
    std::lock_guard Guard(FDirLock);
    FWalkerDone = true;
  }
  FDirWake.notify_all();
}

void TQVXKTWalkAhead::WalkDir(const std::string& D, const std::shared_ptr<TListing>& Listed) {
  std::shared_ptr<TQVXKTAheadDir> A;
  std::vector<std::shared_ptr<TListing>> Subdirs;
  if (Listed) {
    FListingsAhead.fetch_sub(1);
    // A listing no worker has begun yet the walker does itself rather
    // than wait for one to come free.
    if (Listed->Claimed.exchange(true)) {
      std::unique_lock Guard(FLock);
      FWalkerWake.wait(Guard, [&] { return FStop.load() || Listed->Done; });
      if (FStop.load()) return;
      FListingsReady.fetch_sub(1);
      A = std::move(Listed->Result);
      Subdirs = std::move(Listed->Subdirs);
    }
  }
  const bool ListedHere = !A;
  if (ListedHere) {
    A = ListDirectory(D, Listed.get());
    FNamesAhead.fetch_add(HeldNames(*A));
    // Its subdirectories go to the workers at once, so that they are
    // listed by the time the walker comes to them.
    Subdirs = SubdirectoriesOf(*A, true);
    SelectEntries(*A);
  }
  // The path is A's from here. The walker's own copy would stay on its
  // stack below every level it descends, memory that grows with the square
  // of the depth; D is that copy, and is not used below.
  if (Listed) std::string().swap(Listed->Dir);
  // The tests open the entries relative to their directory while only so
  // many directories are open at once; beyond, they go by path. A worker
  // that listed the directory may have kept it open already.
  if (A->OpenHandles == nullptr && !KeepHandle(*A)) A->Listing.ReleaseHandle();
  {
    std::unique_lock Guard(FDirLock);
    // A is counted among the names ahead already; one directory always
    // goes, however large.
    auto Room = [&] { return FDirs.empty() || (FDirs.size() < kDirsAhead && FNamesAhead.load() <= kNamesAhead); };
    if (!Room()) {
      FWalkerNeedsDirRoom = true;
      FDirRoom.wait(Guard, [&] { return FStop.load() || Room(); });
      FWalkerNeedsDirRoom = false;
    }
    if (FStop.load()) return;
    FDirs.push_back(A);
    FDirsQueued.fetch_add(1);
    if (FMainWaitingDir) FDirWake.notify_all();
  }
  // One job for as many entries as there is room for, waking only idle
  // workers.
  for (size_t Next = 0; Next < A->EntryCount();) {
    if (FEntriesAhead.load() >= FEntriesAheadLimit) {
      std::unique_lock Guard(FLock);
      FWalkerNeedsRoom.store(true);
      while (!FStop.load() && FEntriesAhead.load() >= FEntriesAheadLimit) FWalkerWake.wait_for(Guard, kPumpInterval);
      FWalkerNeedsRoom.store(false);
    }
    if (FStop.load()) break;
    const auto Room = static_cast<size_t>(std::max<int64_t>(FEntriesAheadLimit - FEntriesAhead.load(), 1));
    const size_t Count = std::min(A->EntryCount() - Next, Room);
    // Their records first: the walk may be waiting for them.
    A->MakeBlocks(Next, Next + Count);
    WakeWalkWaitingFor(A.get());
    FEntriesAhead.fetch_add(static_cast<int64_t>(Count));
    A->Pending.fetch_add(static_cast<int32_t>(Count), std::memory_order_relaxed);
    bool Wake;
    {
      std::lock_guard Guard(FJobLock);
      FJobs.push_back({A, Next, Next + Count, nullptr});
      FTestsQueued += Count;
      FJobsQueued.fetch_add(1);
      Wake = FIdleWorkers > 0;
    }
    Next += Count;
    if (Wake) WakeWorkers();
  }
  A->TestEnded();
  if (FStop.load() || Subdirs.empty()) return;
  // Those the workers have not been asked to list yet: the walker needs
  // them all now, whatever the bound.
  QueueListings(Subdirs, false);
  for (const std::shared_ptr<TListing>& Sub : Subdirs) {
    WalkDir(Sub->Dir, Sub);
    if (FStop.load()) return;
  }
}

// Dir listed, with its ignore rules and what the walk passes over in it
// decided, as the walk would decide them (QVXKTDirectoryScope); Listed:
// the subdirectory it is, nullptr for a directory the walk starts from.
std::shared_ptr<TQVXKTAheadDir> TQVXKTWalkAhead::ListDirectory(const std::string& Dir, const TListing* Listed) const {
  auto D = std::make_shared<TQVXKTAheadDir>(QVXKTSlashAdd(Dir));
  D->Depth = Listed != nullptr ? Listed->Depth : 0;
  if (FSettings.FollowLinks)
    D->Inside = Listed != nullptr ? Listed->Inside : QVXKTEnterWalkedDir(Dir, nullptr, nullptr);
  QVXKTOrderListing(D->Listing, FSettings);
  D->Scope = QVXKTDirectoryScope(FSettings, D->Dir, Listed != nullptr ? Listed->Parent : nullptr,
                                 Listed != nullptr ? Listed->Name : std::string(), D->Listing, D->Problems);
  D->PassedOver = QVXKTPassedOverEntries(D->Listing, FSettings, D->Scope.get(), D->Dir, D->Depth);
  return D;
}

// The entries of D that some mask selects and the walk does not pass over,
// each once, in the order the masks first select them.
void TQVXKTWalkAhead::SelectEntries(TQVXKTAheadDir& D) const {
  const size_t Count = D.Listing.Count();
  D.SlotOf.assign(Count, -1);
  D.MaskMatches.assign(FSettings.Masks.size(), {});
  if (!QVXKTExaminesEntriesAt(D.Depth, FSettings.MaxDepth)) return;
  for (size_t M = 0; M < FSettings.Masks.size(); ++M) {
    const std::string& Mask = FSettings.Masks[M];
    if (Mask.empty()) continue;
    const std::string RelDir = QVXKTIsPathGlob(Mask) ? QVXKTRelativeDir(D.Dir, D.Depth) : std::string();
    for (size_t I = 0; I < Count; ++I) {
      if (!QVXKTMaskSelects(Mask, RelDir, D.Listing.Name(I), [&] { return D.Listing.IsRealDirectory(I); }) ||
          (!D.PassedOver.empty() && D.PassedOver[I] != 0))
        continue;
      D.MaskMatches[M].push_back(static_cast<int32_t>(I));
      if (D.SlotOf[I] >= 0) continue;
      D.SlotOf[I] = static_cast<int32_t>(D.IndexOf.size());
      D.IndexOf.push_back(static_cast<int32_t>(I));
    }
  }
  D.BlockCount = (D.IndexOf.size() + TQVXKTAheadDir::kBlock - 1) / TQVXKTAheadDir::kBlock;
  D.Blocks = std::make_unique<std::atomic<TQVXKTAheadEntry*>[]>(D.BlockCount);
}

// The subdirectories of D the walk descends into, in its order; with
// Queue, as many as the bound lets are queued to be listed at once.
std::vector<std::shared_ptr<TQVXKTWalkAhead::TListing>> TQVXKTWalkAhead::SubdirectoriesOf(TQVXKTAheadDir& D,
                                                                                          bool Queue) {
  std::vector<std::shared_ptr<TListing>> Subdirs;
  if (!FSettings.RecurseSubDirs || !QVXKTEntersSubdirectoriesAt(D.Depth, FSettings.MaxDepth)) return Subdirs;
  for (size_t I = 0; I < D.Listing.Count(); ++I) {
    const std::string& Name = D.Listing.Name(I);
    if (DotOrDotDot(Name) || (!D.PassedOver.empty() && D.PassedOver[I] != 0) ||
        !QVXKTDescendsInto(D.Listing, I, FSettings))
      continue;
    // As the walk decides (DirectoryWalk.h): no loop, and not gone.
    TQVXKTWalkedDirPtr Inside;
    if (FSettings.FollowLinks && !(Inside = QVXKTEnterWalkedDir(D.Dir + Name, D.Inside, nullptr))) continue;
    if (QVXKTHasPathMask(FSettings.Masks) &&
        !QVXKTMasksReachBelow(FSettings.Masks, QVXKTRelativeDir(D.Dir, D.Depth) + Name + "/"))
      continue;
    Subdirs.push_back(std::make_shared<TListing>());
    Subdirs.back()->Dir = D.Dir + Name;
    Subdirs.back()->Depth = D.Depth + 1;
    Subdirs.back()->Name = Name;
    Subdirs.back()->Parent = D.Scope;
    Subdirs.back()->Inside = std::move(Inside);
  }
  if (Queue) QueueListings(Subdirs, true);
  return Subdirs;
}

// Queues the listings of Subdirs not queued yet, ahead of the tests and of
// the listings already queued, in the walk's order (so the walker finds
// the next one it needs at the front); Bounded, only as far as the bound
// on listings ahead lets.
void TQVXKTWalkAhead::QueueListings(const std::vector<std::shared_ptr<TListing>>& Subdirs, bool Bounded) {
  if (Subdirs.empty()) return;
  bool Wake = false;
  {
    std::lock_guard Guard(FJobLock);
    for (auto It = Subdirs.rbegin(); It != Subdirs.rend(); ++It) {
      if ((*It)->Queued || (Bounded && (FListingsAhead.load() >= kListingsAhead || FNamesAhead.load() >= kNamesAhead)))
        continue;
      (*It)->Queued = true;
      FListingsAhead.fetch_add(1);
      FListJobs.push_front(*It);
      FJobsQueued.fetch_add(1);
    }
    Wake = FIdleWorkers > 0;
  }
  if (Wake) WakeWorkers();
}

// ---------------------------------------------------------------------------
// The workers.

void TQVXKTWalkAhead::WorkerMain() {
  ::pthread_setname_np(::pthread_self(), "qvx-content");
  tStop = &FStop;
  // A search inside a test services the messages now and then; on this
  // thread that is where a test that has been given up ends.
  Application().SetThreadPumpHook([] {
    if (tStop->load(std::memory_order_relaxed) ||
        (tCurrent != nullptr && tCurrent->Abort.load(std::memory_order_relaxed)))
      throw TQVXKTGivenUp{};
  });
  TQVXKTFileContentTest Tester;
  Tester.SetMemoryLimit(FMemoryLimit);
  Tester.SetSkipBinary(FSettings.SkipBinary);
  TQVXKTSeenSpeculation Seen;
  for (;;) {
    TJob Job;
    bool More;
    // A worker that finds nothing looks again for a while before it
    // sleeps: the next job is mostly a few microseconds away, and waking a
    // sleeper costs the walker more than that.
    QVXKTSpinFor([&] { return FStop.load() || FJobsQueued.load() > 0; }, FSpins);
    {
      std::unique_lock Guard(FJobLock);
      ++FIdleWorkers;
      FWorkerWake.wait(Guard, [&] { return FStop.load() || !FJobs.empty() || !FListJobs.empty(); });
      --FIdleWorkers;
      if (FStop.load()) break;
      // The tests the walk will soon wait for come first, unless the walker
      // is about to run out of directories listed for it.
      const bool ListFirst = !FListJobs.empty() && FListingsReady.load() < kListingsReadyLow;
      if (!FJobs.empty() && !ListFirst) {
        // With far more tests queued than workers, a few consecutive ones
        // at once: each take is a turn at the lock that every worker and
        // the walker take, and those ahead are needed in turn anyway. Where
        // few are queued, one: a worker that took several would drain the
        // queue for the others, who would sleep and be woken again
        // (batches judged by the walk's distance from the tests instead
        // took 26,000 futex calls under strace where these take 17,000).
        TJob& Front = FJobs.front();
        const size_t Take = FTestsQueued > FWorkers.size() * kBatch ? std::min(Front.Last - Front.First, kBatch) : 1;
        Job.First = Front.First;
        Job.Last = Front.First + Take;
        Front.First += Take;
        FTestsQueued -= Take;
        if (Front.First < Front.Last) {
          Job.Dir = Front.Dir;
        } else {
          Job.Dir = std::move(Front.Dir);
          FJobs.pop_front();
          FJobsQueued.fetch_sub(1);
        }
      } else {
        Job.List = std::move(FListJobs.front());
        FListJobs.pop_front();
        FJobsQueued.fetch_sub(1);
      }
      More = FIdleWorkers > 0 && (!FJobs.empty() || !FListJobs.empty());
    }
    // Sleepers are woken one by one, each by the one woken before it, so
    // that the walker wakes at most one per batch.
    if (More) FWorkerWake.notify_one();
    RunJob(Job, Tester, Seen);
  }
  Application().SetThreadPumpHook({});
}

bool TQVXKTWalkAhead::KeepHandle(TQVXKTAheadDir& D) {
  if (D.EntryCount() == 0) return false;
  if (FOpenHandles.fetch_add(1) >= kOpenHandles || (D.Listing.Handle() < 0 && !D.Listing.Reopen())) {
    FOpenHandles.fetch_sub(1);
    return false;
  }
  D.OpenHandles = &FOpenHandles;
  return true;
}

void TQVXKTWalkAhead::RunJob(TJob& Job, TQVXKTFileContentTest& Tester, TQVXKTSeenSpeculation& Seen) {
  if (Job.List) {
    RunListing(*Job.List);
  } else {
    TQVXKTAheadDir& D = *Job.Dir;
    for (size_t I = Job.First; I < Job.Last; ++I) RunTest(D, D.Entry(I), Tester, Seen);
  }
  Job.Dir.reset();
  Job.List.reset();
}

void TQVXKTWalkAhead::RunListing(TListing& List) {
  if (List.Claimed.exchange(true)) return;  // the walker took it
  int64_t Names = 0;
  try {
    std::shared_ptr<TQVXKTAheadDir> Listed = ListDirectory(List.Dir, &List);
    SelectEntries(*Listed);
    Names = HeldNames(*Listed);
    FNamesAhead.fetch_add(Names);
    // Open already, it stays open for its tests if the bound lets.
    if (!KeepHandle(*Listed)) Listed->Listing.ReleaseHandle();
    // Its subdirectories are listed ahead too, as far as the bound lets.
    List.Subdirs = SubdirectoriesOf(*Listed, true);
    List.Result = std::move(Listed);
  } catch (...) {
    // The walker lists it itself.
    List.Result.reset();
    List.Subdirs.clear();
    FNamesAhead.fetch_sub(Names);
  }
  {
    std::lock_guard Guard(FLock);
    List.Done = true;
    FListingsReady.fetch_add(1);
  }
  FWalkerWake.notify_all();
}

void TQVXKTWalkAhead::RunTest(TQVXKTAheadDir& D, TQVXKTAheadEntry& E, TQVXKTFileContentTest& Tester,
                              TQVXKTSeenSpeculation& Seen) {
  auto Reached = [&](uint8_t Stage) {
    E.Stage.store(Stage);
    // The walk mostly finds its entries ready; it is woken only when it
    // sleeps on this one.
    FMainSignal.Reached(&E);
  };
  tCurrent = &E;
  try {
    if (FStop.load() || E.Abort.load()) throw TQVXKTGivenUp{};
    E.Present = D.Listing.Examine(E.Index, E.Entry, FSettings.TypeOnly);
    E.ExamineDone = true;
    Reached(1);
    const TQVXKTSpeculation& Now = Seen.CatchUp(FSpecVersion, FSpecLock, FSpeculation);
    if (E.Present) {
      const std::string Path = D.Dir + E.Entry.Name;
      const TQVXKTFilePlace Place{Path,    D.Listing.Handle(), E.Entry.Name.c_str(), !E.Entry.TypeOnly, E.Entry.Size,
                                  &E.Entry};
      QVXKTTestAhead(E, Now, FSettings, Tester, Place, FPassed, D.Dir, E.Entry.Name);
    }
  } catch (const TQVXKTGivenUp&) {
    E.Aborted = true;
    E.Tested = false;
  } catch (...) {
    // Whatever went wrong here, the walk tests the file itself and hears
    // of it there.
    E.Tested = false;
  }
  tCurrent = nullptr;
  Reached(2);
  D.TestEnded();
}

// ---------------------------------------------------------------------------
// The walk's side.

void TQVXKTWalkAhead::WakeWorkers() { FWorkerWake.notify_one(); }

void TQVXKTWalkAhead::WakeWalkWaitingFor(const void* For) { FMainSignal.Reached(For); }

template <class TReady>
bool TQVXKTWalkAhead::WaitFor(const void* For, TReady&& Ready, const std::function<bool()>& Pump) {
  if (QVXKTSpinFor(Ready, FSpins)) return true;
  struct TWaiting {
    TQVXKTWakeSignal& Signal;
    TWaiting(TQVXKTWakeSignal& S, const void* What) : Signal(S) { Signal.Waiting(What); }
    ~TWaiting() { Signal.Waiting(nullptr); }
  } Waiting(FMainSignal, For);
  auto Pumped = std::chrono::steady_clock::now();
  for (;;) {
    const uint32_t Seen = FMainSignal.Seen();
    if (Ready()) return true;
    FMainSignal.Sleep(Seen, kPumpInterval);
    if (Ready()) return true;
    // The messages every so often, however many wake-ups meant for an
    // entry waited on before came in between.
    if (const auto Now = std::chrono::steady_clock::now(); Pump && Now - Pumped >= kPumpInterval) {
      Pumped = Now;
      if (Pump()) return false;
    }
  }
}

std::shared_ptr<TQVXKTAheadDir> TQVXKTWalkAhead::TakeDirectory(const std::string& Dir) {
  if (FStop.load()) return nullptr;
  std::shared_ptr<TQVXKTAheadDir> A;
  {
    bool Wake = false;
    QVXKTSpinFor([&] { return FStop.load() || FDirsQueued.load() > 0; }, FSpins);
    std::unique_lock Guard(FDirLock);
    if (FDirs.empty()) {
      FMainWaitingDir = true;
      FDirWake.wait(Guard, [&] { return FStop.load() || FWalkerDone || !FDirs.empty(); });
      FMainWaitingDir = false;
    }
    if (!FDirs.empty() && !FStop.load()) {
      A = std::move(FDirs.front());
      FDirs.pop_front();
      FDirsQueued.fetch_sub(1);
      FNamesAhead.fetch_sub(HeldNames(*A));
    }
    Wake = FWalkerNeedsDirRoom &&
           (FDirs.empty() || (FDirs.size() <= kDirsAhead / 2 && FNamesAhead.load() <= kNamesAhead / 2));
    if (Wake) FDirRoom.notify_all();
  }
  if (A && A->Dir == Dir) return A;
  // Out of step (which only a walker that gave up can bring about): the
  // walk goes on by itself from here.
  Stop();
  return nullptr;
}

bool TQVXKTWalkAhead::Examined(TQVXKTAheadDir& D, size_t Index, TSearchRec& Entry, const std::function<void()>& Pump,
                               TQVXKTAheadEntry*& Ahead) {
  Ahead = nullptr;
  const int32_t Slot = D.SlotOf[Index];
  auto Pumped = [&] {
    if (Pump) Pump();
    return false;
  };
  const auto S = static_cast<size_t>(Slot);
  // The walker makes an entry's record as it queues its test; one let go
  // of already (which only a walk that took an entry twice would ask for)
  // is read again here.
  const bool Held = Slot >= 0 && S >= D.LetGo * TQVXKTAheadDir::kBlock;
  if (Held && !D.Made(S))
    WaitFor(
        &D, [&] { return D.Made(S) || FStop.load(); }, Pumped);
  if (Held && D.Made(S)) {
    TQVXKTAheadEntry& E = D.Entry(S);
    Ahead = &E;
    if (!E.Consumed) {
      E.Consumed = true;
      // The walker is woken once there is room for a good batch, not for
      // every entry taken.
      const int64_t Before = FEntriesAhead.fetch_sub(1) - 1;
      if (FWalkerNeedsRoom.load() && Before <= FEntriesAheadLimit / 2) {
        { std::lock_guard Guard(FLock); }
        FWalkerWake.notify_all();
      }
    }
    WaitFor(
        &E, [&] { return E.Stage.load(std::memory_order_acquire) >= 1 || FStop.load(); }, Pumped);
    const uint8_t Stage = E.Stage.load();
    // At stage 2 the test may have been given up before the entry was
    // examined.
    if (Stage == 1 || (Stage == 2 && E.ExamineDone)) {
      Entry = E.Entry;
      return E.Present;
    }
  }
  // Not examined ahead (given up): by path, as the directory's descriptor
  // may be closing.
  return ReadEntryInfo(D.Dir, D.Listing.Name(Index), Entry);
}

void TQVXKTWalkAhead::Taken(TQVXKTAheadDir& D, size_t Index) {
  if (const int32_t Slot = D.SlotOf[Index]; Slot >= 0) D.LetGoUpTo(static_cast<size_t>(Slot) + 1);
}

TQVXKTWalkAhead::TAnswer TQVXKTWalkAhead::Answer(TQVXKTAheadEntry& E, const TQVXKTContentKey& Live, bool& Passed,
                                                 TQVXKTFileError& Error, const std::function<bool()>& Pump,
                                                 std::shared_ptr<void>* Made) {
  auto Wait = [&](auto& Done, const std::function<bool()>& P) { return WaitFor(&E, Done, P); };
  return QVXKTAwaitAheadAnswer(E, FStop, Wait, Pump, Live, Passed, Error, Made);
}

}  // namespace qvx
