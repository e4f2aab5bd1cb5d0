// A content test run ahead of the search, on a pool's worker (the walk
// ahead, WalkAhead.h, and the run over known files, KnownFilesRun.h): what
// it runs under (TQVXKTSpeculation, published by the search), the worker's
// copy of that (TQVXKTSeenSpeculation), and the test itself
// (QVXKTTestAhead), so that both pools decide alike which files they test
// and keep alike what the test answered.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/filesearch/PassedContent.h>
#include <qvx/filesearch/internal/ContentTester.h>
#include <qvx/platform/FileAttributes.h>

namespace qvx {

// Raised by a worker's pump hook inside a test that has been given up.
struct TQVXKTGivenUp {};

// A little spinning before sleeping: what a pool's threads wait for is
// mostly a few microseconds away, and a sleep and a wake cost more than
// that. True once Ready holds.
template <class TReady>
bool QVXKTSpinFor(TReady&& Ready, int Spins) {
  for (int I = 0; I < Spins; ++I) {
    if (Ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return Ready();
}

// What a pool tests under: the compiled content test and the date checks
// in force.
struct TQVXKTSpeculation {
  std::shared_ptr<const TQVXKTContentKey> Key;  // nullptr: no content tests ahead
  TQVXKTCheckDates CheckDates;
};

// A worker's copy of the published snapshot, copied only when the search
// has published a new one (Version counts the publications).
struct TQVXKTSeenSpeculation {
  bool Valid = false;
  uint64_t Version = 0;
  TQVXKTSpeculation Now;

  const TQVXKTSpeculation& CatchUp(const std::atomic<uint64_t>& Published, std::mutex& Lock,
                                   const TQVXKTSpeculation& Speculation) {
    if (const uint64_t V = Published.load(); V != Version || !Valid) {
      std::lock_guard Guard(Lock);
      Now = Speculation;
      Version = Published.load();
      Valid = true;
    }
    return Now;
  }
};

// Tests the file at Place, found as Entry (present), under Now where its
// look lets it through the filters of S, and notes the answer in E (its
// Passed, Key, Tested and Error; Made, what Passed makes of the bytes of a
// file that passed). TQVXKTGivenUp passes through; anything else that goes
// wrong making Made leaves it empty.
template <class TEntry>
void QVXKTTestAhead(TEntry& E, const TQVXKTSpeculation& Now, const TQVXKTWalkSettings& S, TQVXKTFileContentTest& Tester,
                    const TQVXKTFilePlace& Place, TQVXKTPassedContent* Passed, const std::string& Dir,
                    const std::string& Name) {
  if (!Now.Key || !E.Entry.Regular || (E.Entry.Attr & faDirectory) != 0 ||
      !QVXKTPassesFilters(E.Entry, S.MinSize, S.MaxSize, S.RequiredAttr, S.Bounds, Now.CheckDates))
    return;
  Tester.SetJudge(Passed);
  E.Passed = Tester.Test(*Now.Key, Place, E.Error);
  E.Key = Now.Key.get();
  E.Tested = true;
  if (Tester.Judged()) {
    E.Made = Tester.TakeJudged();
    return;
  }
  // The bytes are at hand only where the test read the file whole.
  if (Passed != nullptr && E.Passed) {
    try {
      E.Made = Passed->Passed(Dir, Name, Tester.PassedBytes(), Tester.PassedSize());
    } catch (const TQVXKTGivenUp&) {
      throw;
    } catch (...) {
      E.Made.reset();
    }
  }
}

// What became of a test run ahead, as the search takes it.
enum class TQVXKTAheadAnswer {
  Ready,    // Passed and Error hold the answer
  NotMade,  // not made, or under a key that tests otherwise: the search tests itself
  Aborted,  // given up at the search's own asking
};

// The answer E holds once its test has ended (stage 2), for the key the
// search tests under now (Live). Wait(Done, Pump) is the pool's wait for
// Done, false when Pump gave up; the test is then given up (Abort) and
// waited for to its end.
template <class TEntry, class TWait>
TQVXKTAheadAnswer QVXKTAwaitAheadAnswer(TEntry& E, const std::atomic<bool>& Stop, TWait&& Wait,
                                        const std::function<bool()>& Pump, const TQVXKTContentKey& Live, bool& Passed,
                                        TQVXKTFileError& Error, std::shared_ptr<void>* Made) {
  auto Done = [&] { return E.Stage.load() >= 2 || Stop.load(); };
  if (!Wait(Done, Pump)) {
    E.Abort.store(true);
    Wait(Done, std::function<bool()>());
  }
  if (E.Stage.load() < 2) return TQVXKTAheadAnswer::NotMade;
  if (E.Aborted) return E.Abort.load() ? TQVXKTAheadAnswer::Aborted : TQVXKTAheadAnswer::NotMade;
  if (!E.Tested || E.Key == nullptr || !(E.Key == &Live || E.Key->SameTest(Live))) return TQVXKTAheadAnswer::NotMade;
  Passed = E.Passed;
  Error = E.Error;
  if (Made != nullptr) *Made = std::move(E.Made);
  return TQVXKTAheadAnswer::Ready;
}

}  // namespace qvx
