#include "FileSearch.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/language/CountedTerms.h>
#include <qvx/platform/Application.h>
#include <qvx/platform/DirectoryEnumeration.h>
#include <qvx/platform/FileStream.h>
#include <qvx/platform/FileTime.h>

#include "Configure.h"
#include "ExitStatus.h"
#include "HitLocation.h"
#include "IndexedSearch.h"
#include "Interrupt.h"
#include "NamedFile.h"
#include "Progress.h"
#include "SyntaxReport.h"
#include "TextSearch.h"

namespace qvxgrep {

namespace {

bool IsTerminal(std::FILE* File) {
  const int Fd = ::fileno(File);
  return Fd >= 0 && ::isatty(Fd);
}

// A file time (UTC) as a local TDateTime to the millisecond; 0 outside the calendar.
qvx::TDateTime ExactLocalTime(qvx::TFileTime Utc) {
  qvx::TSystemTime St;
  qvx::TDateTime Value = 0;
  if (!qvx::FileTimeToSystemTime(qvx::FileTimeToLocalFileTime(Utc), St) ||
      !qvx::TryEncodeDate(St.Year, St.Month, St.Day, Value))
    return 0;
  qvx::TDateTime Time = 0;
  if (!qvx::TryEncodeTime(St.Hour, St.Minute, St.Second, St.Milliseconds, Time)) return 0;
  return Value + Time;
}

// The record holds its times to two seconds; --json shows them to the
// millisecond, read again from the entry (its target, as the walk reads
// it). A time the record holds no date for stays without one, and an entry
// gone meanwhile keeps the record's times.
void TakeExactTimes(qvx::TQVXKTFileRecord& Rec) {
  if (Rec.CreateDate == 0 && Rec.LastAccessDate == 0 && Rec.LastModifiedDate == 0) return;
  qvx::TSearchRec Entry;
  if (!qvx::ReadEntryInfo(Rec.Dir, Rec.FileName, Entry)) return;
  if (Rec.CreateDate != 0) Rec.CreateDate = ExactLocalTime(Entry.CreationTime);
  if (Rec.LastAccessDate != 0) Rec.LastAccessDate = ExactLocalTime(Entry.LastAccessTime);
  if (Rec.LastModifiedDate != 0) Rec.LastModifiedDate = ExactLocalTime(Entry.LastWriteTime);
}

// Restores the message pump's previous hook when the search is over.
class PumpHookGuard {
public:
  explicit PumpHookGuard(std::function<void()> Hook) : FPrevious(qvx::Application().SetPumpHook(std::move(Hook))) {}
  ~PumpHookGuard() { qvx::Application().SetPumpHook(FPrevious); }
  PumpHookGuard(const PumpHookGuard&) = delete;
  PumpHookGuard& operator=(const PumpHookGuard&) = delete;

private:
  std::function<void()> FPrevious;
};

// One run of SearchFiles: the component's events lead here.
class FileSearchRun {
public:
  FileSearchRun(qvx::TQVXSearchFileGrep& Search, const ReportSettings& Report, const OutputStreams& Streams)
      : FSearch(Search), FReport(Report), FStreams(Streams), FOutIsTerminal(IsTerminal(Streams.Out)) {}

  int Run(const BuilderStep& OpenBuilder) {
    if (!NoEmptyDirectory()) return ExitError;
    if (OpenBuilder) {
      try {
        if (!OpenBuilder(FSearch)) return ExitNotFound;
      } catch (const std::exception& E) {
        Message(E.what());
        return ExitError;
      }
    }
    if (!ExpressionCompiles()) return ExitError;
    // Refused here, before any output, rather than by Execute.
    try {
      qvx::QVXKTSplitMasks(FSearch.FileMasks());
    } catch (const std::exception& E) {
      Message(E.what());
      return ExitError;
    }

    Wire();
    DecideLineSettings();
    if (FReport.Progress) FProgress.emplace(Progress::For(FStreams.Err));
    {
      InterruptCatcher Catcher;
      PumpHookGuard Pump([this] { CheckInterrupt(); });
      try {
        Execute();
      } catch (const std::exception& E) {
        Message(std::string("the search stopped: ") + E.what());
        FErrors = true;
      }
      if (FProgress) FProgress->Finish();
      FInterrupted = InterruptCatcher::Interrupted();
    }
    if (!FWriteFailed && (std::fflush(FStreams.Out) != 0 || std::ferror(FStreams.Out))) FWriteFailed = true;
    Unwire();

    if (FInterrupted) return ExitInterrupted;
    if (FReport.Quiet && FFound > 0) return ExitFound;
    if (FWriteFailed) {
      Message("cannot write to standard output");
      return ExitError;
    }
    if (FErrors) return ExitError;
    return FFound > 0 ? ExitFound : ExitNotFound;
  }

private:
  void Message(const std::string& Text) {
    if (FProgress) FProgress->Suspend();
    std::fprintf(FStreams.Err, "qvxgrep: %s\n", Text.c_str());
    std::fflush(FStreams.Err);
  }

  bool NoEmptyDirectory() {
    for (const std::string& Dir : qvx::QVXKTSplitList(FSearch.Dirs()))
      if (Dir.empty()) {
        Message(": " + std::string(std::strerror(ENOENT)));
        return false;
      }
    return true;
  }

  bool ExpressionCompiles() {
    const std::string Problem = ExpressionProblem(FSearch);
    // The parser's own line, bare, as in the text modes, and where it failed.
    if (!Problem.empty()) std::fputs(ReportSyntaxError(FSearch.SearchString(), Problem).c_str(), FStreams.Err);
    return Problem.empty();
  }

  void Wire() {
    // Printed as found; a list of every path besides would only grow.
    FSearch.SetInternalFoundList(false);
    FSearch.SetResultValues(FSearch.ResultValues() + EntryResults(FReport.Fields));

    FSearch.OnDirChange = [this](qvx::TObject*, const std::string& Dir) {
      CheckInterrupt();
      if (FProgress) FProgress->Directory(Dir);
    };
    FSearch.OnFileChange = [this](qvx::TObject*, const std::string& Name) {
      CheckInterrupt();
      if (FProgress && Name != "." && Name != "..") FProgress->Entry();
    };
    FSearch.OnFound = [this](qvx::TObject*, qvx::PQVXKTFileRecord Rec) { Print(*Rec); };
    FSearch.OnFileError = [this](qvx::TObject*, const qvx::TQVXKTFileError& E) { FileError(E); };
    FSearch.OnEnd = [this](qvx::TObject*) { FEnded = true; };
  }

  void Unwire() {
    FSearch.OnDirChange = nullptr;
    FSearch.OnFileChange = nullptr;
    FSearch.OnFound = nullptr;
    FSearch.OnFileError = nullptr;
    FSearch.OnEnd = nullptr;
  }

  void FileError(const qvx::TQVXKTFileError& E) {
    // Devices, FIFOs and sockets are never read, by design rather than by failure.
    if (E.Kind == qvx::TQVXKTFileErrorKind::NotRegularFile) return;
    FErrors = true;
    Message(E.Path + ": " + E.Reason);
  }

  bool Stopped() { return FStopped || CheckInterrupt() || FWriteFailed; }

  // Each PATH of Dirs in turn: directories (a run of them at once) walked
  // by the component, files and standard input searched here (NamedFile.h),
  // and a PATH that is not there reported, as the walk would.
  void Execute() {
    const std::string Dirs = FSearch.Dirs();
    std::vector<std::string> Walked;
    auto Walk = [&] {
      if (Walked.empty() || Stopped()) return;
      FSearch.SetDirs(qvx::QVXKTJoinList(Walked));
      Walked.clear();
      ExecuteWalk();
    };
    const NamedFileEvents Events{
        .FileChange =
            [this](const std::string&) {
              if (FProgress) FProgress->Entry();
            },
        .Found = [this](qvx::TQVXKTFileRecord& Rec, qvx::TStream* Content) { Print(Rec, Content); },
        .Error = [this](const qvx::TQVXKTFileError& E) { FileError(E); },
    };
    try {
      for (const std::string& Path : qvx::QVXKTSplitList(Dirs)) {
        struct stat St {};
        const bool Input = Path == "-";
        const int StatError = Input || ::stat(Path.c_str(), &St) == 0 ? 0 : errno;
        if (!Input && StatError == 0 && S_ISDIR(St.st_mode)) {
          Walked.push_back(Path);
          continue;
        }
        Walk();
        if (Stopped()) break;
        if (Input) {
          SearchStandardInput(FSearch, Events);
        } else if (StatError != 0) {
          FErrors = true;
          Message(Path + ": " + std::strerror(StatError));
        } else {
          SearchNamedFile(FSearch, Path, Events);
        }
      }
      Walk();
    } catch (...) {
      FSearch.SetDirs(Dirs);
      throw;
    }
    FSearch.SetDirs(Dirs);
  }

  void ExecuteWalk() {
    FEnded = false;
    FSearch.Execute();
    if (!FSearch.ThreadedSearch()) return;
    // The worker asks this thread, through one synchronous call, to run the
    // whole search; so once a turn of the loop has run a call, the search
    // is over. Waiting for OnEnd alone would hang should an error cut the
    // search short: the worker, not this thread, hears of it.
    while (!qvx::Application().CheckSynchronize()) {
      CheckInterrupt();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!FEnded) {
      Message("the search stopped on an error");
      FErrors = true;
    }
  }

  bool CheckInterrupt() {
    if (!InterruptCatcher::Interrupted()) return false;
    if (!FCancelled) {
      FCancelled = true;
      FSearch.Cancel();
    }
    return true;
  }

  void Print(const qvx::TQVXKTFileRecord& Rec, qvx::TStream* Content = nullptr) {
    // After Ctrl-C nothing more is printed, and after a failed write
    // nothing more can be.
    if (Stopped()) return;
    ++FFound;
    // -q: the first file found is the answer.
    if (FReport.Quiet) {
      FStopped = true;
      FSearch.Cancel();
      return;
    }
    if (FProgress) {
      FProgress->Found();
      if (FOutIsTerminal) FProgress->Suspend();
    }
    if (FReport.Lines && !FSearch.SearchString().empty() && PrintLines(Rec, Content)) return;
    if (FReport.Json) return PrintJson(Rec, Content);
    std::string Line = FormatEntry(Rec, FReport.Fields, false);
    if (FReport.Null) Line.back() = '\0';
    Write(Line);
  }

  // Whole lines only, so that an interrupt never leaves half of one: a
  // terminal gets each line as it is written, anything else (a pipe, a
  // file) a block at a time, as grep writes, and the rest at the end.
  bool Write(std::string_view Text) {
    if (FWriteFailed) return false;
    if (std::fwrite(Text.data(), 1, Text.size(), FStreams.Out) != Text.size() ||
        (FOutIsTerminal && std::fflush(FStreams.Out) != 0)) {
      FWriteFailed = true;
      FSearch.Cancel();
      return false;
    }
    return true;
  }

  // The second reading of a found file: its content (the file opened into
  // Own unless Content holds it already), the detail of its hits and those
  // that count. Raises what opening or reading raises.
  std::vector<Hit> SearchAgain(const std::string& Path, qvx::TStream*& Content, std::unique_ptr<qvx::TStream>& Own,
                               qvx::TQVXRefineDetail& Detail) {
    if (!FSearcher) {
      const qvx::TQVXRefine& Refine = *FSearch.Refine();
      FSearcher.emplace(MatchSettings{FSearch.SearchString(), Refine.MatchCase(), Refine.WholeWordsOnly(),
                                      Refine.NearestLength(), Refine.MaxHits()});
      FSearcher->Compile();
      FCounted = qvx::QVXKTCountedTerms(FSearcher->Code());
    }
    if (Content == nullptr) {
      Own = std::make_unique<qvx::TFileStream>(Path, qvx::fmOpenRead | qvx::fmShareDenyNone);
      Content = Own.get();
    }
    Content->SetPosition(0);
    Detail = FSearcher->SearchStream(*Content, true).Detail;
    return CountedHits(Detail, FCounted);
  }

  // One JSON object: the entry, exact times, and its hits where the
  // expression searched its content. A file that cannot be read again is
  // reported and printed without hits.
  void PrintJson(const qvx::TQVXKTFileRecord& Found, qvx::TStream* Content) {
    qvx::TQVXKTFileRecord Rec = Found;
    TakeExactTimes(Rec);
    std::vector<EntryHit> Located;
    if (!FSearch.SearchString().empty()) {
      const std::string Path = Rec.Dir + Rec.FileName;
      try {
        std::unique_ptr<qvx::TStream> Own;
        qvx::TQVXRefineDetail Detail;
        const std::vector<Hit> Hits = SearchAgain(Path, Content, Own, Detail);
        Located = LocateHits(*Content, Hits, Detail);
      } catch (const std::exception& E) {
        FErrors = true;
        Message(Path + ": " + E.what());
      }
    }
    std::string Line = FormatEntry(Rec, FReport.Fields, true, Located);
    if (FReport.Null) Line.back() = '\0';
    Write(Line);
  }

  // The second reading of a found file, with the detail of its hits;
  // false when its path is to be printed instead.
  bool PrintLines(const qvx::TQVXKTFileRecord& Rec, qvx::TStream* Content) {
    const std::string Path = Rec.Dir + Rec.FileName;
    try {
      std::unique_ptr<qvx::TStream> Own;
      qvx::TQVXRefineDetail Detail;
      const std::vector<Hit> Hits = SearchAgain(Path, Content, Own, Detail);
      if (Hits.empty() && !FReport.Line.Count) return false;
      // Ctrl-C stops a long file's lines too, between two of them.
      const LineWriter::EmitFn Emit = [this](std::string_view Text) { return !Stopped() && Write(Text); };
      LineWriter(FLine, Emit).Write(*Content, Path, Hits, FGroups);
      return true;
    } catch (const std::exception& E) {
      FErrors = true;
      Message(Path + ": " + E.what());
      return false;
    }
  }

  // The line settings of this run: the file name by grep's rule unless
  // told, colour where asked for.
  void DecideLineSettings() {
    FLine = FReport.Line;
    const std::vector<std::string> Paths = qvx::QVXKTSplitList(FSearch.Dirs());
    struct stat St {};
    const bool OneFile =
        Paths.size() == 1 && (Paths[0] == "-" || (::stat(Paths[0].c_str(), &St) == 0 && !S_ISDIR(St.st_mode)));
    FLine.WithFileName = FReport.WithFileName.value_or(!OneFile);
    const char* NoColor = std::getenv("NO_COLOR");
    FLine.Color = FReport.Color == ColorChoice::Always ||
                  (FReport.Color == ColorChoice::Auto && FOutIsTerminal && (NoColor == nullptr || *NoColor == '\0'));
  }

  qvx::TQVXSearchFileGrep& FSearch;
  const ReportSettings& FReport;
  const OutputStreams& FStreams;
  const bool FOutIsTerminal;
  std::optional<Progress> FProgress;
  int64_t FFound = 0;
  bool FErrors = false;
  bool FWriteFailed = false;
  bool FEnded = false;
  bool FCancelled = false;
  bool FInterrupted = false;
  bool FStopped = false;  // -q found its file
  LineSettings FLine;
  std::optional<TextSearcher> FSearcher;  // the second reading's, made at the first file found
  std::vector<bool> FCounted;
  bool FGroups = false;  // a group of context lines was printed
};

}  // namespace

ReportSettings ReportFor(const GrepOptions& O) {
  ReportSettings R;
  for (const std::string& Name : O.Fields)
    if (auto F = EntryFieldNamed(Name)) R.Fields.push_back(*F);
  if (O.Json && R.Fields.empty()) R.Fields = AllEntryFields();
  R.Json = O.Json;
  R.Progress = O.Progress;
  R.Quiet = O.Quiet;
  R.Null = O.Null;
  R.Lines = !O.FilesWithMatches && !O.Quiet && O.Fields.empty() && !O.Json;
  R.Line.LineNumbers = O.LineNumbers;
  R.Line.Count = O.Count;
  R.Line.OnlyMatching = O.OnlyMatching;
  R.Line.Before = O.Before;
  R.Line.After = O.After;
  R.Line.Separators = O.WasGiven("after-context") || O.WasGiven("before-context") || O.WasGiven("context");
  R.Line.Null = O.Null;
  R.WithFileName = O.WithFileName;
  R.Color = O.Color;
  return R;
}

std::string ExpressionProblem(qvx::TQVXSearchFileGrep& Search) {
  return ExpressionProblem(*Search.Refine(), Search.SearchString());
}

int SearchFiles(qvx::TQVXSearchFileGrep& Search, const ReportSettings& Report, const OutputStreams& Streams,
                const BuilderStep& OpenBuilder) {
  FileSearchRun Run(Search, Report, Streams);
  return Run.Run(OpenBuilder);
}

int RunFileSearch(const GrepOptions& O, const OutputStreams& Streams, const BuilderStep& OpenBuilder) {
  qvx::TQVXSearchFileGrep Search(nullptr);
  ConfigureSearch(O, Search, false);
  return SearchWithIndex(O, Search, ReportFor(O), Streams, OpenBuilder);
}

}  // namespace qvxgrep
