#include <qvx/filesearch/internal/KnownFilesRun.h>

#include <algorithm>
#include <chrono>
#include <pthread.h>

#include <qvx/filesearch/DateBound.h>
#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/platform/Application.h>
#include <qvx/platform/FileAttributes.h>

namespace qvx {

namespace {

// How far the workers may run ahead of the search: enough to keep them all
// busy past a file that takes long, little enough that what the slots hold
// stays small.
constexpr size_t kWindowBase = 256;
constexpr size_t kWindowPerWorker = 64;
constexpr auto kPumpInterval = std::chrono::milliseconds(10);
constexpr int kSpins = 2000;
constexpr size_t kNone = static_cast<size_t>(-1);

thread_local const std::atomic<bool>* tAbort = nullptr;
thread_local const std::atomic<bool>* tStop = nullptr;

}  // namespace

bool QVXKTKnownLookServes(const TQVXKTWalkSettings& S, TQVXKTCheckDates CheckDates, TQVXKTResults Results) {
  if (Results.Contains(srsCreateDate) || Results.Contains(srsLastAccessDate)) return false;
  for (const TQVXKTCheckDate Check : {scdCreateAfter, scdCreateBefore, scdAccessedAfter, scdAccessedBefore})
    if (CheckDates.Contains(Check) && QVXKTDateBoundInForce(S.Bounds.Bound[Check])) return false;
  return true;
}

bool QVXKTLookAtKnown(const TQVXKTKnownSlot& Slot, bool Serves, TSearchRec& Entry) {
  if (!Serves || !Slot.File->Looked) return ReadEntryInfo(Slot.Dir, Slot.Name, Entry);
  Entry = Slot.File->Entry;
  // The name as the walk would have listed it, whatever the prefilter kept.
  Entry.Name = Slot.Name;
  Entry.TypeOnly = false;
  Entry.FindHandle.reset();
  return true;
}

TQVXKTKnownFilesRun::TQVXKTKnownFilesRun(const TQVXKTKnownPlan& Plan, const TQVXKTWalkSettings& Settings, bool Serves,
                                         int Threads, TQVXKTSpeculation Start, int64_t MemoryLimit,
                                         TQVXKTPassedContent* Passed)
    : FPlan(Plan),
      FSettings(Settings),
      FServes(Serves),
      FMemoryLimit(MemoryLimit),
      FPassed(Passed),
      FSlots(Plan.Slots.size()),
      FMainWaitingFor(kNone),
      FSpeculation(Start),
      FPublishedHere(std::move(Start)) {
  if (FPublishedHere.Key) FKeys.push_back(FPublishedHere.Key);
  FWindow = kWindowBase + kWindowPerWorker * static_cast<size_t>(Threads);
  FWorkers.reserve(static_cast<size_t>(Threads));
  try {
    for (int I = 0; I < Threads; ++I) FWorkers.emplace_back([this] { WorkerMain(); });
  } catch (...) {
    Stop();
    for (std::thread& W : FWorkers) W.join();
    throw;
  }
}

TQVXKTKnownFilesRun::~TQVXKTKnownFilesRun() {
  Stop();
  for (std::thread& W : FWorkers) W.join();
}

void TQVXKTKnownFilesRun::Stop() {
  FStop.store(true);
  { std::lock_guard Guard(FLock); }
  FRoom.notify_all();
  FMainWake.notify_all();
}

void TQVXKTKnownFilesRun::WakeRoom() {
  { std::lock_guard Guard(FLock); }
  FRoom.notify_all();
}

void TQVXKTKnownFilesRun::Publish(TQVXKTSpeculation Now) {
  if (Now.Key) FKeys.push_back(Now.Key);
  FPublishedHere = Now;
  std::lock_guard Guard(FSpecLock);
  FSpeculation = std::move(Now);
  FSpecVersion.fetch_add(1);
}

// ---------------------------------------------------------------------------
// The workers' side.

void TQVXKTKnownFilesRun::WorkerMain() {
  ::pthread_setname_np(::pthread_self(), "qvx-content");
  tStop = &FStop;
  Application().SetThreadPumpHook([] {
    if (tStop->load(std::memory_order_relaxed) || (tAbort != nullptr && tAbort->load(std::memory_order_relaxed)))
      throw TQVXKTGivenUp{};
  });
  TQVXKTFileContentTest Tester;
  Tester.SetMemoryLimit(FMemoryLimit);
  Tester.SetSkipBinary(FSettings.SkipBinary);
  TQVXKTSeenSpeculation Seen;
  for (;;) {
    if (FStop.load()) break;
    const size_t I = FNext.fetch_add(1);
    if (I >= FSlots.size()) break;
    auto Room = [&] { return FStop.load() || I < FTaken.load() + FWindow; };
    if (!Room()) {
      std::unique_lock Guard(FLock);
      FRoomWaiters.fetch_add(1);
      FRoom.wait(Guard, Room);
      FRoomWaiters.fetch_sub(1);
    }
    if (FStop.load()) break;
    RunSlot(I, Tester, Seen);
  }
  Application().SetThreadPumpHook({});
}

void TQVXKTKnownFilesRun::Reached(size_t I, uint8_t Stage) {
  FSlots[I].Stage.store(Stage);
  // The search is woken only when it waits for this slot (and looks again
  // every few milliseconds, should a wake-up cross its going to sleep).
  if (FMainWaitingFor.load() != I) return;
  { std::lock_guard Guard(FLock); }
  FMainWake.notify_all();
}

void TQVXKTKnownFilesRun::RunSlot(size_t I, TQVXKTFileContentTest& Tester, TQVXKTSeenSpeculation& Seen) {
  TSlot& E = FSlots[I];
  const TQVXKTKnownSlot& K = FPlan.Slots[I];
  tAbort = &E.Abort;
  bool Looked = false;
  try {
    if (FStop.load() || E.Abort.load()) throw TQVXKTGivenUp{};
    E.Own = !FServes || !K.File->Looked;
    E.Present = QVXKTLookAtKnown(K, FServes, E.Entry);
    Looked = true;
    Reached(I, 1);
    const TQVXKTSpeculation& Now = Seen.CatchUp(FSpecVersion, FSpecLock, FSpeculation);
    if (E.Present) {
      const std::string Path = K.Dir + K.Name;
      const TQVXKTFilePlace Place{Path, -1, nullptr, true, E.Entry.Size, &E.Entry};
      QVXKTTestAhead(E, Now, FSettings, Tester, Place, FPassed, K.Dir, K.Name);
    }
  } catch (const TQVXKTGivenUp&) {
    E.Aborted = true;
    E.Tested = false;
  } catch (...) {
    // Whatever went wrong here, the search looks or tests itself and hears
    // of it there.
    E.Tested = false;
  }
  tAbort = nullptr;
  // A slot given up before its look is left unlooked: Look answers false.
  if (Looked)
    Reached(I, 2);
  else {
    E.Aborted = true;
    Reached(I, 3);
  }
}

// ---------------------------------------------------------------------------
// The search's side.

template <class TReady>
bool TQVXKTKnownFilesRun::WaitFor(size_t I, TReady&& Ready, const std::function<bool()>& Pump) {
  if (QVXKTSpinFor(Ready, kSpins)) return true;
  // The slot waited for may be a worker's that waits for room itself.
  if (FRoomWaiters.load() > 0) WakeRoom();
  std::unique_lock Guard(FLock);
  FMainWaitingFor.store(I);
  while (!Ready()) {
    if (FMainWake.wait_for(Guard, kPumpInterval) != std::cv_status::timeout || Ready() || !Pump) continue;
    Guard.unlock();
    const bool GiveUp = Pump();
    Guard.lock();
    if (GiveUp) {
      FMainWaitingFor.store(kNone);
      return false;
    }
  }
  FMainWaitingFor.store(kNone);
  return true;
}

bool TQVXKTKnownFilesRun::Look(size_t I, bool& Present, TSearchRec& Entry, bool& Own,
                               const std::function<void()>& Pump) {
  // The workers may go as far beyond this slot as the window lets. Those
  // waiting for room are woken once a quarter of the window has been taken
  // (and whenever the search must wait itself, WaitFor), not at every slot:
  // waking them all for each file the search takes costs more than the
  // tests of small files.
  FTaken.store(I);
  if (FRoomWaiters.load() > 0 && I % std::max<size_t>(1, FWindow / 4) == 0) WakeRoom();
  TSlot& E = FSlots[I];
  std::function<bool()> Wait;
  if (Pump)
    Wait = [&Pump] {
      Pump();
      return false;
    };
  WaitFor(
      I, [&] { return E.Stage.load() >= 1 || FStop.load(); }, Wait);
  const uint8_t Stage = E.Stage.load();
  if (Stage == 0 || Stage == 3) return false;
  Present = E.Present;
  Entry = E.Entry;
  Own = E.Own;
  return true;
}

TQVXKTKnownFilesRun::TAnswer TQVXKTKnownFilesRun::Answer(size_t I, const TQVXKTContentKey& Live, bool& Passed,
                                                         TQVXKTFileError& Error, const std::function<bool()>& Pump,
                                                         std::shared_ptr<void>* Made) {
  auto Wait = [&](auto& Done, const std::function<bool()>& P) { return WaitFor(I, Done, P); };
  return QVXKTAwaitAheadAnswer(FSlots[I], FStop, Wait, Pump, Live, Passed, Error, Made);
}

}  // namespace qvx
