#include <qvx/filesearch/FileGrep.h>

#include <qvx/components/Qvxsearchconsts.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/filesearch/internal/ContentTester.h>
#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/filesearch/internal/KnownFilesPlan.h>
#include <qvx/filesearch/internal/KnownFilesRun.h>
#include <qvx/filesearch/internal/SearchThread.h>
#include <qvx/filesearch/internal/WalkAhead.h>
#include <qvx/platform/AvailableCores.h>
#include <qvx/platform/Application.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/MessageDialog.h>
#include <qvx/platform/TextEncoding.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace qvx {

// The component as the walk sees it. Every call first asks whether the
// component still lives: once its destructor has begun, the sink answers
// "cancelled" and does nothing else, so the walk unwinds without touching
// it. Handlers are called through copies, so a handler that destroys the
// component (and with it the handler's own std::function) runs to its end.
class TQVXSearchFileGrep::TSink : public TQVXKTWalkSink {
public:
  TSink(TQVXSearchFileGrep* Grep, TQVXRefine* Refine, const std::string& Expression, bool SkipBinary)
      : FGrep(Grep),
        FLife(Grep->FLife),
        FRefine(Refine),
        FExpression(Expression),
        FSkipBinary(SkipBinary),
        FMethod(Grep->FWalkMethod) {
    if (FMethod == nullptr && !Expression.empty()) FTester = std::make_unique<TQVXKTContentTester>(*Refine, Expression);
    if (FTester) FTester->SetMemoryLimit(QVXKTContentMemoryLimit(1));
    if (FTester) FTester->SetSkipBinary(SkipBinary);
    if (FTester) FTester->SetEncoding(Grep->FEncoding);
    if (FTester) FTester->SetPrefilter(Grep->FIndex);
  }

  bool Alive() const { return FLife->Alive; }

  bool Cancelled() override {
    const bool Result = !Alive() || FGrep->CancelTest();
    // Nothing more the pool could do is wanted now.
    if (Result && FAhead) FAhead->Stop();
    if (Result && FKnownRun) FKnownRun->Stop();
    return Result;
  }

  // An entry of the directory list is skipped only when a worker's search
  // is cancelled; a search without one walks each entry into its first
  // enumeration.
  bool SkipDirectory() { return !Alive() || (FGrep->CancelTest() && FGrep->FThread != nullptr); }

  void ProcessMessages() override {
    if (Alive()) Application().ProcessMessages();
  }

  void DirChange(const std::string& Dir) override {
    if (!Alive()) return;
    if (TQVXKTOnFileChangeEvent Handler = FGrep->OnDirChange) Handler(FGrep, Dir);
  }

  void FileChange(const std::string& Name) override {
    if (!Alive()) return;
    if (TQVXKTOnFileChangeEvent Handler = FGrep->OnFileChange) Handler(FGrep, Name);
  }

  TQVXKTCheckDates CheckDates() override { return Alive() ? FGrep->FCheckDates : TQVXKTCheckDates(); }
  TQVXKTResults ResultValues() override { return Alive() ? FGrep->FResultValues : TQVXKTResults(); }

  bool ContentTest(const std::string& Path, const TSearchRec& Entry, int DirFd, TQVXKTContentMemo* Memo) override {
    FMade.reset();
    if (!Alive()) return false;
    bool Passed = false;
    TQVXKTFileError Error;
    if (FStream != nullptr) {
      Passed = TestStream(Path, Error);
    } else if (FNamed && FMethod == nullptr) {
      // Its own tester: neither the binary test nor the index is the
      // business of a file named explicitly.
      if (!FNamedTester) {
        FNamedTester = std::make_unique<TQVXKTContentTester>(*FRefine, FExpression);
        FNamedTester->SetEncoding(FGrep->FEncoding);
      }
      bool GivenUp = false;
      Passed = TestHere(*FNamedTester, TQVXKTFilePlace{Path}, Error, FGrep->CancelTest(), GivenUp);
      if (GivenUp || !Alive()) return false;
    } else if (!FTester) {
      Passed = FMethod->ContentTest(*FRefine, FExpression, Path, FSkipBinary && !FNamed, Error);
    } else {
      const bool CancelledBefore = FGrep->CancelTest();
      uint64_t Generation = FTester->Generation();
      if (Memo != nullptr && Memo->Valid && Memo->Generation == Generation) {
        Passed = Memo->Passed;
        Error = Memo->Error;
      } else {
        TQVXKTWalkAhead::TAnswer Answer = TQVXKTWalkAhead::TAnswer::NotMade;
        // Messages serviced while the pool finishes this file may cancel
        // the search or end the component; the test is given up then.
        auto GiveUp = [&] {
          ProcessMessages();
          return !Alive() || (!CancelledBefore && FGrep->CancelTest());
        };
        if (FAhead && Memo != nullptr && Memo->Ahead != nullptr)
          Answer = FAhead->Answer(*Memo->Ahead, *FTester->Key(), Passed, Error, GiveUp, &FMade);
        else if (FKnownRun && FKnownSlot != kNoSlot)
          Answer = FKnownRun->Answer(FKnownSlot, *FTester->Key(), Passed, Error, GiveUp, &FMade);
        if (Answer == TQVXKTWalkAhead::TAnswer::Aborted || !Alive()) return false;
        if (Answer == TQVXKTWalkAhead::TAnswer::NotMade) {
          const TQVXKTFilePlace Place{
              Path,       DirFd, DirFd >= 0 ? Entry.Name.c_str() : nullptr, Entry.Regular && !Entry.TypeOnly,
              Entry.Size, &Entry};
          bool GivenUp = false;
          FTester->SetJudge(FGrep->FPassedContent);
          Passed = TestHere(*FTester, Place, Error, CancelledBefore, GivenUp);
          if (GivenUp || !Alive()) return false;
          if (Passed && !MakeHere(*FTester, Path, CancelledBefore)) return false;
        }
        if (Memo != nullptr) {
          Memo->Valid = true;
          Memo->Generation = Generation;
          Memo->Passed = Passed;
          Memo->Error = Error;
        }
      }
      PublishSpeculation();
    }
    if (!Alive()) return false;
    if (Error.Failed()) {
      if (TQVXKTOnFileErrorEvent Handler = FGrep->OnFileError) Handler(FGrep, Error);
    }
    return Passed && Alive();
  }

  // Work on this thread, given up at its next pump of the messages once the
  // component ends or the search is cancelled (where it was not already,
  // CancelledBefore): false then. What else Work raises goes through.
  template <class TWork>
  bool UnlessGivenUp(bool CancelledBefore, TWork&& Work) {
    struct TGivenUp {};
    struct TRestore {
      std::function<void()> Previous;
      ~TRestore() { TApplication::SetThreadPumpHook(std::move(Previous)); }
    } Restore{TApplication::SetThreadPumpHook([this, CancelledBefore] {
      if (!Alive() || (!CancelledBefore && FGrep->CancelTest())) throw TGivenUp{};
    })};
    try {
      Work();
      return true;
    } catch (const TGivenUp&) {
      return false;
    }
  }

  // The test of one file on this thread. A message serviced inside it may
  // cancel the search or end the component; the test is given up then, at
  // the next pump within the file (GivenUp), as a worker's is, instead of
  // being read to the end of the file.
  bool TestHere(TQVXKTContentTester& Tester, const TQVXKTFilePlace& Place, TQVXKTFileError& Error, bool CancelledBefore,
                bool& GivenUp) {
    bool Passed = false;
    if (UnlessGivenUp(CancelledBefore, [&] { Passed = Tester.Test(Place, Error); })) return Passed;
    GivenUp = true;
    Error.Clear();
    return false;
  }

  // What the search's passed content makes of a file this thread has just
  // tested and passed, from the bytes the test read, as a worker makes it
  // of the files it tests: so that a search on one thread reads a found
  // file once too. Given up with the search as the test is; false then.
  bool MakeHere(TQVXKTContentTester& Tester, const std::string& Path, bool CancelledBefore) {
    TQVXKTPassedContent* Passed = FGrep->FPassedContent;
    if (Passed == nullptr) return true;
    if (Tester.Judged()) {
      // Made in the test's own reading.
      FMade = Tester.TakeJudged();
      return Alive();
    }
    const size_t Slash = Path.rfind('/');
    const std::string Dir = Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
    const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    bool Made = true;
    try {
      Made = UnlessGivenUp(CancelledBefore,
                           [&] { FMade = Passed->Passed(Dir, Name, Tester.PassedBytes(), Tester.PassedSize()); });
    } catch (...) {
      FMade.reset();  // as if it had declined
    }
    if (!Made) FMade.reset();
    return Made && Alive();
  }

  // The stream entry's content, searched with the refine once. Opening it
  // may copy a pipe as it comes (platform/InputCopy.h), which services the
  // messages as it goes: a search cancelled meanwhile gives the copy up at
  // its next pump, as a file's test is given up (TestHere).
  bool TestStream(const std::string& Name, TQVXKTFileError& Error) {
    struct TGivenUp {};
    struct TRestore {
      std::function<void()> Previous;
      ~TRestore() { TApplication::SetThreadPumpHook(std::move(Previous)); }
    } Restore{TApplication::SetThreadPumpHook([this] {
      if (!Alive() || FGrep->CancelTest()) throw TGivenUp{};
    })};
    try {
      TStream* Content = FStream->Open(Error);
      if (Content == nullptr) return false;
      const bool Passed = FRefine->SearchTemplateInStream(*Content);
      if (FRefine->LastSearchError().empty()) return Passed;
      Error = QVXKTFileError(TQVXKTFileErrorKind::CannotSearch, Name, FRefine->LastSearchError());
    } catch (const TGivenUp&) {
      Error.Clear();
    } catch (const std::exception& E) {
      Error = QVXKTFileError(TQVXKTFileErrorKind::CannotRead, Name, E.what());
    }
    return false;
  }

  // A Dirs entry that is a regular file, examined where the walk of a
  // directory would have begun.
  void ExamineNamed(const std::string& Path, const TQVXKTWalkSettings& Settings, TQVXKTFileRecord& Rec) {
    ProcessMessages();
    if (Cancelled()) return;
    const size_t Slash = Path.rfind('/');
    const std::string Dir = Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
    TSearchRec Entry;
    // Gone since Dirs was looked at: what a walk says of a start that is not there.
    if (!ReadEntryInfo(Dir, Path.substr(Dir.size()), Entry)) {
      if (TQVXKTOnFileErrorEvent Handler = FGrep->OnFileError)
        Handler(FGrep, QVXKTFileError(TQVXKTFileErrorKind::CannotOpen, Path, ENOENT));
      return;
    }
    TNamed Named(*this);
    QVXKTExamineEntry(Dir, Entry, Settings, *this, Rec, -1, nullptr);
  }

  // SearchStream's entry.
  void ExamineStream(const TQVXKTStreamEntry& Stream, const TQVXKTWalkSettings& Settings, TQVXKTFileRecord& Rec) {
    FStream = &Stream;
    struct TDone {
      const TQVXKTStreamEntry*& Stream;
      ~TDone() { Stream = nullptr; }
    } Done{FStream};
    if (Stream.IsPath) {
      ExamineNamed(Stream.Name, Settings, Rec);
      return;
    }
    if (Cancelled()) return;
    Rec.Clear();
    FileChange(Stream.Name);
    if (Settings.ContentTest && !ContentTest(Stream.Name, TSearchRec(), -1, nullptr)) return;
    if (!Alive()) return;
    Rec.FileName = Stream.Name;
    Found(Rec, Stream.Name);
  }

  void DirError(const std::string& Dir, int Error) override {
    if (!Alive()) return;
    if (TQVXKTOnFileErrorEvent Handler = FGrep->OnFileError)
      Handler(FGrep, QVXKTFileError(TQVXKTFileErrorKind::CannotListDirectory, Dir, Error));
  }

  void LinkLoop(const std::string& Link, const std::string& Ancestor) override {
    if (!Alive()) return;
    TQVXKTFileError E = QVXKTFileError(TQVXKTFileErrorKind::CannotListDirectory, Link,
                                       "file system loop found: it leads to its ancestor " + Ancestor);
    E.Errno = ELOOP;
    if (TQVXKTOnFileErrorEvent Handler = FGrep->OnFileError) Handler(FGrep, E);
  }

  // Each problem once in a search, however many walks read its file (two
  // Dirs entries below one ignore file).
  void IgnoreProblems(const std::vector<TQVXKTIgnoreProblem>& Problems) override {
    for (const TQVXKTIgnoreProblem& P : Problems) {
      if (!Alive()) return;
      if (!FIgnoreProblemsSeen.insert(QVXKTIgnoreProblemText(P)).second) continue;
      if (TQVXKTOnFileErrorEvent Handler = FGrep->OnFileError) Handler(FGrep, QVXKTFileError(P));
    }
  }

  // With more than one content thread and a content test, the walk ahead
  // that tests files for this search.
  void StartAhead(const std::vector<std::string>& Dirs, const TQVXKTWalkSettings& Settings, int Threads) {
    if (!FTester || Threads <= 1) return;
    try {
      // A key compiled already (for the prefilter) is the one the tests use.
      std::shared_ptr<const TQVXKTContentKey> Key = FTester->Key() ? FTester->Key() : FTester->PredictKey();
      FAhead =
          std::make_unique<TQVXKTWalkAhead>(Dirs, Settings, Threads, TQVXKTSpeculation{std::move(Key), CheckDates()},
                                            QVXKTContentMemoryLimit(Threads), FGrep->FPassedContent);
    } catch (const std::system_error&) {
      // No threads to be had (a process or thread limit): the search runs
      // as a sequential one, which gives the same events.
      FAhead.reset();
    }
  }

  TQVXKTWalkAhead* Ahead() const { return FAhead.get(); }
  // The prefilter asked to be left out of this search (KnownFiles' Scan).
  bool PrefilterDropped() const { return FPrefilterDropped; }

  // With a prefilter that names the files the search must examine: once
  // the content test's key is compiled and the prefilter has begun on it,
  // its files for the walks of Walked, planned; false when it names none
  // (the search walks).
  bool AskKnownFiles(const std::vector<std::string>& Walked, const TQVXKTWalkSettings& Settings) {
    TQVXKTContentPrefilter* Index = FGrep->FIndex;
    if (!FTester || Index == nullptr) return false;
    FTester->Generation();
    const std::shared_ptr<const TQVXKTContentKey>& Key = FTester->Key();
    if (!Key || !Key->ExpressionCompiles) return false;
    FKnown = Index->KnownFiles(*Key, Walked, Settings);
    if (!Alive() || !FKnown) return false;
    if (FKnown->Scan) {
      FKnown.reset();
      FTester->DropPrefilter();
      FPrefilterDropped = true;
      return false;
    }
    FPlan = QVXKTPlanKnownFiles(Walked, *FKnown, Settings);
    FKnownStates.resize(FPlan.Slots.size());
    return true;
  }

  // With more than one content thread, the workers that look at and test
  // the planned files ahead of the search.
  void StartKnown(const TQVXKTWalkSettings& Settings, int Threads) {
    if (Threads <= 1 || FPlan.Slots.empty()) return;
    try {
      FKnownRun = std::make_unique<TQVXKTKnownFilesRun>(
          FPlan, Settings, QVXKTKnownLookServes(Settings, CheckDates(), ResultValues()), Threads,
          TQVXKTSpeculation{FTester->Key(), CheckDates()}, QVXKTContentMemoryLimit(Threads), FGrep->FPassedContent);
    } catch (const std::system_error&) {
      FKnownRun.reset();
    }
  }

  // Walk W of the search, of directory Dir, done by examining the planned
  // files its walk would examine, step by step as the walk examines the
  // entries it lists. A directory is reported before the first file
  // examined in it; one without such a file is not reported at all.
  void ExamineKnown(size_t W, const std::string& Dir, const TQVXKTWalkSettings& Settings, TQVXKTFileRecord& Rec) {
    const std::string Root = QVXKTSlashAdd(Dir);
    struct stat St {};
    const int Missing = ::stat(Root.c_str(), &St) != 0 ? (errno == ENOENT || errno == ENOTDIR ? errno : 0)
                        : S_ISDIR(St.st_mode)          ? 0
                                                       : ENOTDIR;
    if (Missing != 0) {
      // What the walk says of a directory to start from that is not there.
      ProcessMessages();
      DirChange(Root);
      DirError(Root.size() > 1 ? Root.substr(0, Root.size() - 1) : Root, Missing);
      return;
    }
    const TQVXKTKnownPlan::TWalk& Walk = FPlan.Walks[W];
    const std::function<void()> Pump = [this] { ProcessMessages(); };
    const std::string* Current = nullptr;
    for (size_t I = Walk.First; I < Walk.Last; ++I) {
      const TQVXKTKnownStep& Step = FPlan.Steps[I];
      const TQVXKTKnownSlot& Slot = FPlan.Slots[Step.Slot];
      if (Current == nullptr || *Current != Slot.Dir) {
        ProcessMessages();
        Current = &Slot.Dir;
        DirChange(Slot.Dir);
      }
      TKnownState& K = FKnownStates[Step.Slot];
      if (K.State == TKnownState::NotYet) {
        // Decided live, as the walk's filters are: a handler may have
        // changed what the record or the date checks need.
        const bool Serves = Alive() && QVXKTKnownLookServes(Settings, CheckDates(), ResultValues());
        bool Present = false, Own = false;
        const bool Made = FKnownRun && FKnownRun->Look(Step.Slot, Present, K.Entry, Own, Pump);
        if (!Made || (!Own && !Serves)) Present = QVXKTLookAtKnown(Slot, Serves, K.Entry);
        K.State = Present ? TKnownState::Present : TKnownState::Vanished;
      }
      if (K.State == TKnownState::Vanished) continue;
      // A link the prefilter knows of is one the walk would pass over.
      if (Settings.Exclusions.SkipLinks && K.Entry.SymLink) continue;
      if (Cancelled()) return;
      FKnownSlot = FKnownRun ? Step.Slot : kNoSlot;
      QVXKTExamineEntry(Slot.Dir, K.Entry, Settings, *this, Rec, -1, &K.Memo);
      FKnownSlot = kNoSlot;
    }
  }

  void Found(TQVXKTFileRecord& Rec, const std::string& Path) override {
    if (!Alive()) return;
    // What was made of this file's content while it was at hand goes with
    // it; it was made for the answer this content test just took.
    if (TQVXKTPassedContent* Passed = FGrep->FPassedContent) Passed->Found(std::move(FMade));
    FMade.reset();
    if (!Alive()) return;
    if (TQVXKTOnFoundEvent Handler = FGrep->OnFound) Handler(FGrep, &Rec);
    if (!Alive() || !FGrep->FInternalFoundList) return;
    if (FGrep->FThread != nullptr)
      FGrep->FThread->SyncAddFound(Path);
    else
      FGrep->FFoundList->Add(Path);
  }

private:
  // While a named entry is examined.
  struct TNamed {
    explicit TNamed(TSink& Sink) : Flag(Sink.FNamed) { Flag = true; }
    ~TNamed() { Flag = false; }
    bool& Flag;
  };

  // Later tests ahead run under what is in force now.
  void PublishSpeculation() {
    if (!Alive()) return;
    const TQVXKTCheckDates Dates = FGrep->FCheckDates;
    auto Publish = [&](auto& Pool) {
      const TQVXKTSpeculation& Was = Pool.Published();
      if (Was.Key == FTester->Key() && Was.CheckDates == Dates) return;
      Pool.Publish({FTester->Key(), Dates});
    };
    if (FAhead) Publish(*FAhead);
    if (FKnownRun) Publish(*FKnownRun);
  }

  // A planned file as the search has examined it.
  struct TKnownState {
    enum : uint8_t { NotYet, Present, Vanished } State = NotYet;
    TSearchRec Entry;
    TQVXKTContentMemo Memo;
  };
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);

  TQVXSearchFileGrep* FGrep;
  std::shared_ptr<TQVXKTLifeMark> FLife;
  TQVXRefine* FRefine;
  const std::string& FExpression;
  const bool FSkipBinary;
  TQVXKTWalkMethod* FMethod;
  std::unique_ptr<TQVXKTContentTester> FTester;
  std::unique_ptr<TQVXKTContentTester> FNamedTester;  // made at the first named file
  bool FNamed = false;                                // a named entry is being examined
  bool FPrefilterDropped = false;
  const TQVXKTStreamEntry* FStream = nullptr;  // SearchStream's entry, while it is examined
  std::shared_ptr<void> FMade;                 // what the pool made of the file whose answer was taken last
  std::set<std::string> FIgnoreProblemsSeen;
  std::optional<TQVXKTKnownFiles> FKnown;  // the prefilter's files, when it named them
  TQVXKTKnownPlan FPlan;                   // what the search examines of them
  std::vector<TKnownState> FKnownStates;   // by slot of FPlan
  size_t FKnownSlot = kNoSlot;             // the slot under examination, when FKnownRun tests ahead
  // Declared last: stopped and joined first, while the rest still stands.
  std::unique_ptr<TQVXKTWalkAhead> FAhead;
  std::unique_ptr<TQVXKTKnownFilesRun> FKnownRun;
};

TQVXSearchFileGrep::TQVXSearchFileGrep(TComponent* AOwner)
    : TQVXSearchBaseDlgComponent(AOwner), FLife(std::make_shared<TQVXKTLifeMark>()) {
  FFoundList = std::make_unique<TStringList>();
  FRefine = new TQVXRefine(this);
  // The refine starts where SearchOptions starts (50, false, false); copying
  // keeps the two in step should either default ever change.
  GetChange(SearchOptions());
  for (auto& Date : FDates) Date = std::make_unique<TQVXKTDateTime>();
}

TQVXSearchFileGrep::~TQVXSearchFileGrep() {
  BeginDestroy();
  // First of all: a search on the stack below us, and any worker still
  // waiting to start one, must leave the component alone from now on.
  FLife->Alive = false;
  Cancel();
  if (FThread != nullptr) FThread->FGrep = nullptr;
  FThread = nullptr;
  TQVXRefine* Refine = FRefine;
  FRefine = nullptr;
  delete Refine;
}

void TQVXSearchFileGrep::SetMaxDepth(int32_t Value) {
  if (Value < QVXKTNoDepthLimit)
    throw EConvertError("MaxDepth must be -1 (no limit) or a number of levels, not " + std::to_string(Value));
  FMaxDepth = Value;
}

const std::string& TQVXSearchFileGrep::TextModel() const { return FRefine->TextModel(); }

void TQVXSearchFileGrep::SetTextModel(const std::string& Value) { FRefine->SetTextModel(Value); }

void TQVXSearchFileGrep::SetEncoding(const std::string& Value) {
  QVXKTCheckEncoding(Value);
  FEncoding = Value;
}

void TQVXSearchFileGrep::SetContentThreads(int32_t Value) {
  if (Value < 0)
    throw EConvertError("ContentThreads must be 0 (as many as the cores) or a number of threads, not " +
                        std::to_string(Value));
  FContentThreads = Value;
}

int QVXKTContentThreadCount(int32_t ContentThreads) {
  if (ContentThreads > 0) return ContentThreads;
  // Two more than the cores, and no more than 8. A test spends much of its
  // time in the kernel, opening, reading and closing its file, so a core
  // has room for more than one worker; but every open and close takes the
  // process's descriptor-table lock, and past a few threads they queue
  // there. Measured on the Linux tree, a term found nowhere, -l, against
  // rg on the same cores: 2 cores 389 ms with 2 workers, 314 with 4 (rg
  // 318); 4 cores 302 ms with 2, 178 with 5 and 185 with 8 (rg 182); 8
  // cores 128 ms with 8 (rg 129); 15 cores 198 ms with 13, 161 with 8 (rg
  // 170), and four copies of the tree 755 ms against 614 (rg 667). A
  // search that is all computation (wildcards under NEAR) gives up some
  // speed on many cores for it, 574 ms against 656; -j gives it back.
  const int Cores = QVXKTAvailableCores();
  return std::clamp(Cores + 2, 2, 8);
}

int64_t QVXKTContentMemoryLimit(int Threads) {
  // Each worker reads a whole file into memory up to this size and
  // searches a larger one block by block (in blocks of
  // QVXKTStreamBlockSize, Qvxstrsupp.h), so that all of them together hold
  // a bounded amount whatever the tree: 4 MiB between them, and never less
  // than 128 KiB or more than 1 MiB each. The block-wise search is as fast
  // from the page cache (a block stays in the L2 cache between its read and
  // its scan, where a large file read whole is faulted in and read from
  // memory), so a small bound costs no speed.
  constexpr int64_t Total = int64_t(4) << 20, Least = int64_t(128) << 10, Most = int64_t(1) << 20;
  return std::clamp<int64_t>(Total / std::max(Threads, 1), Least, Most);
}

void TQVXSearchFileGrep::SetThreadPriority(TThreadPriority Value) {
  if (Value == FThreadPriority) return;
  FThreadPriority = Value;
  if (FThread != nullptr) FThread->SetPriority(Value);
}

bool TQVXSearchFileGrep::ShowBuilderDialog(TParentForm Form, int32_t X, int32_t Y) {
  // The inner refine does the work; its Template already is SearchString.
  TQVXRefine* Inner = Refine();
  TQVXSearchOptions* Options = SearchOptions();
  Inner->SetNearestLength(Options->NearestLength());
  Inner->SetWholeWordsOnly(Options->WholeWordsOnly());
  Inner->SetMatchCase(Options->MatchCase());
  Inner->SetDlgBuilderOptions(DlgBuilderOptions());
  Inner->OnDlgCustomize = OnDlgCustomize;
  Inner->OnDlgHelpClick = OnDlgHelpClick;
  const bool Result = Inner->ShowDialog(Form, X, Y);
  if (Result) {
    // One bracket, so the component hears of the new options once.
    Options->BeginUpdate();
    Options->SetNearestLength(Inner->NearestLength());
    Options->SetWholeWordsOnly(Inner->WholeWordsOnly());
    Options->SetMatchCase(Inner->MatchCase());
    Options->EndUpdate(true);
  }
  return Result;
}

void TQVXSearchFileGrep::SetTemplate(const TQVXSearchTemplate& Value) {
  if (Value == FRefine->Template()) {
    FSearchStringError.clear();
    return;
  }
  if (FRefine->ParseTemplate(Value)) {
    FSearchStringError.clear();
    FRefine->SetTemplate(Value);
    return;
  }
  const TStringList& Messages = *FRefine->Messages();
  FSearchStringError = Messages.Count() > 0 ? Messages.Get(0) : QVXKT_InvalidTemplate.Text();
  if (FInvalidSearchStringDialog) MessageDlg(QVXKT_InvalidTemplate.Text(), mtError, {mbYes}, 0);
}

TQVXSearchTemplate TQVXSearchFileGrep::GetTemplate() const { return FRefine->Template(); }

void TQVXSearchFileGrep::GetChange(TObject*) {
  if (FRefine == nullptr) return;
  TQVXSearchOptions* Options = SearchOptions();
  FRefine->SetNearestLength(Options->NearestLength());
  FRefine->SetWholeWordsOnly(Options->WholeWordsOnly());
  FRefine->SetMatchCase(Options->MatchCase());
}

void TQVXSearchFileGrep::Execute() {
  if (FThread != nullptr) return;
  // Refused before anything changes; GrepFiles checks again, since a
  // threaded search reads FileMasks only when it starts.
  QVXKTSplitMasks(FFileMasks);
  QVXKTSplitMasks(FExcludeMasks);
  QVXKTSplitMasks(FExcludeDirMasks);
  FFoundList->Clear();
  if (FThreadedSearch) {
    FThread = new TQVXSSearchThread(this, false);
    FThread->SetPriority(FThreadPriority);
    return;
  }
  GrepFiles(FDirs, FFileMasks, FRecurseSubDirs, FMinSize, FMaxSize, GetCheckDate(scdCreateAfter),
            GetCheckDate(scdCreateBefore), GetCheckDate(scdAccessedAfter), GetCheckDate(scdAccessedBefore),
            GetCheckDate(scdModifiedAfter), GetCheckDate(scdModifiedBefore), getAttr(), FRefine, SearchOptions(),
            SearchString());
}

void TQVXSearchFileGrep::SearchStream(const TQVXKTStreamEntry& Entry) {
  if (FThread != nullptr) throw Exception("a stream cannot be searched while a threaded search is under way");
  const TQVXKTWalkSettings Settings = WalkSettings();
  if (CancelTest()) return;
  TSink Sink(this, FRefine, SearchString(), false);
  TQVXKTFileRecord Rec;
  Sink.ExamineStream(Entry, Settings, Rec);
}

void TQVXSearchFileGrep::Cancel() {
  FCancelled = true;
  if (FThread != nullptr) FThread->Terminate();
}

bool TQVXSearchFileGrep::CancelTest() const {
  return (FThread != nullptr && FThread->Terminated()) || Application().Terminated() || FCancelled;
}

void TQVXSearchFileGrep::DropWorker() {
  if (FThread == nullptr) return;
  if (!FThread->Terminated()) FThread->Terminate();
  FThread = nullptr;
}

void TQVXSearchFileGrep::GrepFiles(const std::string& DirList, const std::string& MaskList, bool Recurse,
                                   int64_t MinSize, int64_t MaxSize, TDateTime CreatedAfterBound,
                                   TDateTime CreatedBeforeBound, TDateTime AccessedAfterBound,
                                   TDateTime AccessedBeforeBound, TDateTime ModifiedAfterBound,
                                   TDateTime ModifiedBeforeBound, uint16_t Attr, TQVXRefine* ARefine,
                                   TQVXSearchOptions*, const std::string& Expression) {
  // Held here, not read through this: it outlives the component.
  std::shared_ptr<TQVXKTLifeMark> Life = FLife;
  try {
    TQVXKTWalkSettings Settings;
    Settings.Masks = QVXKTSplitMasks(MaskList);
    Settings.RecurseSubDirs = Recurse;
    Settings.MinSize = MinSize;
    Settings.MaxSize = MaxSize;
    Settings.Bounds.Bound[scdCreateAfter] = CreatedAfterBound;
    Settings.Bounds.Bound[scdCreateBefore] = CreatedBeforeBound;
    Settings.Bounds.Bound[scdAccessedAfter] = AccessedAfterBound;
    Settings.Bounds.Bound[scdAccessedBefore] = AccessedBeforeBound;
    Settings.Bounds.Bound[scdModifiedAfter] = ModifiedAfterBound;
    Settings.Bounds.Bound[scdModifiedBefore] = ModifiedBeforeBound;
    Settings.RequiredAttr = Attr;
    Settings.ContentTest = !Expression.empty();
    SetPassOver(Settings);
    // A prefilter compares what the walk's look saw with what it recorded.
    Settings.TypeOnly = FIndex == nullptr && QVXKTTypeIsEnough(Settings);

    TSink Sink(this, ARefine != nullptr ? ARefine : FRefine, Expression, Settings.SkipBinary);
    TQVXKTFileRecord Rec;
    TQVXKTWalkMethod* Method = FWalkMethod;
    const std::vector<std::string> Dirs = QVXKTSplitList(DirList);
    // Decided once, so that the walk ahead lists exactly the trees walked here.
    std::vector<std::string> Walked;
    std::vector<bool> Named(Dirs.size());
    for (size_t I = 0; I < Dirs.size(); ++I) {
      struct stat St {};
      Named[I] = !Dirs[I].empty() && ::stat(Dirs[I].c_str(), &St) == 0 && S_ISREG(St.st_mode);
      if (!Named[I]) Walked.push_back(Dirs[I]);
    }
    // A prefilter that knows which files the walks would have to examine
    // spares them: those files are examined instead, in walk order.
    // A prefilter hands its files in the names' order.
    const bool Known = Method == nullptr && Settings.Order == TListingOrder::Name && !Settings.ReverseOrder &&
                       Sink.AskKnownFiles(Walked, Settings);
    if (!Life->Alive) return;
    // Nothing compares the walk's looks with a record any more.
    if (Sink.PrefilterDropped()) Settings.TypeOnly = QVXKTTypeIsEnough(Settings);
    if (Method == nullptr && !Sink.Cancelled()) {
      if (Known)
        Sink.StartKnown(Settings, QVXKTContentThreadCount(FContentThreads));
      else
        Sink.StartAhead(Walked, Settings, QVXKTContentThreadCount(FContentThreads));
    }
    for (size_t I = 0, W = 0; I < Dirs.size(); ++I) {
      const std::string& Dir = Dirs[I];
      const size_t Walk = Named[I] ? 0 : W++;
      if (Sink.SkipDirectory()) continue;
      if (Named[I])
        Sink.ExamineNamed(Dir, Settings, Rec);
      else if (Method != nullptr)
        Method->Walk(Dir, Settings, Sink, Rec);
      else if (Known)
        Sink.ExamineKnown(Walk, Dir, Settings, Rec);
      else
        QVXKTWalkDirectory(Dir, Settings, Sink, Rec, Sink.Ahead());
    }
  } catch (...) {
    // An error ends the search here, without end-of-search events; the
    // component must still be idle afterwards, or no later Execute would
    // start and Cancel would reach a worker that has freed itself.
    if (Life->Alive) {
      DropWorker();
      FCancelled = false;
    }
    throw;
  }
  if (!Life->Alive) return;

  DropWorker();
  if (!FCancelled) {
    if (TNotifyEvent Handler = OnFinished) Handler(this);
  } else {
    if (TNotifyEvent Handler = OnCancel) Handler(this);
  }
  if (!Life->Alive) return;
  FCancelled = false;
  if (TNotifyEvent Handler = OnEnd) Handler(this);
}

TDateTime TQVXSearchFileGrep::GetCheckDate(TQVXKTCheckDate Check) const {
  if (!FCheckDates.Contains(Check) || Check > scdModifiedBefore) return 0;
  return FDates[Check]->DateTime();
}

uint16_t TQVXSearchFileGrep::getAttr() const { return QVXKTRequiredAttributes(FAttributes); }

TQVXKTWalkSettings TQVXSearchFileGrep::WalkSettings() const {
  TQVXKTWalkSettings Settings;
  Settings.Masks = QVXKTSplitMasks(FFileMasks);
  Settings.RecurseSubDirs = FRecurseSubDirs;
  Settings.MinSize = FMinSize;
  Settings.MaxSize = FMaxSize;
  for (int Check = scdCreateAfter; Check <= scdModifiedBefore; ++Check)
    Settings.Bounds.Bound[Check] = GetCheckDate(static_cast<TQVXKTCheckDate>(Check));
  Settings.RequiredAttr = getAttr();
  Settings.ContentTest = !GetTemplate().empty();
  SetPassOver(Settings);
  return Settings;
}

void TQVXSearchFileGrep::SetPassOver(TQVXKTWalkSettings& Settings) const {
  Settings.Exclusions.Masks = QVXKTSplitExcludeMasks(FExcludeMasks);
  Settings.Exclusions.DirMasks = QVXKTSplitExcludeMasks(FExcludeDirMasks);
  Settings.Exclusions.SkipHidden = FSkipHidden;
  Settings.Exclusions.SkipLinks = !FFollowLinks;
  Settings.FollowLinks = FFollowLinks;
  Settings.Order = FOrder;
  Settings.ReverseOrder = FReverseOrder;
  Settings.IgnoreFiles = FIgnoreFiles;
  Settings.MaxDepth = FMaxDepth;
  Settings.SkipBinary = FSkipBinaryFiles;
}

void TQVXSearchFileGrep::SetDateTime(int32_t Index, const TPersistent* Value) {
  if (Index < 0 || Index > 5) return;
  FDates[Index]->Assign(Value);
}

}  // namespace qvx
