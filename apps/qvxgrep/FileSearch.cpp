#include "FileSearch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/language/CountedTerms.h>
#include <qvx/language/SomeLineExpression.h>
#include <qvx/language/WrittenTerms.h>
#include <qvx/lines/FoundFileWork.h>
#include <qvx/platform/Application.h>
#include <qvx/platform/DirectoryEnumeration.h>
#include <qvx/platform/FileStream.h>
#include <qvx/platform/FileTime.h>
#include <qvx/platform/InputCopy.h>
#include <qvx/platform/TextEncoding.h>

#include "ExitStatus.h"
#include "FoundFileOutput.h"
#include "StreamedInput.h"
#include "Interrupt.h"
#include "Progress.h"
#include "SyntaxReport.h"
#include "TextSearch.h"

namespace qvxgrep {

namespace {

// The name standard input's record carries.
constexpr const char* StandardInputName = "(standard input)";

bool IsTerminal(std::FILE* File) {
  const int Fd = ::fileno(File);
  return Fd >= 0 && ::isatty(Fd);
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
    // -m 0: no line may be selected, so nothing is searched (grep's answer).
    if (FReport.Line.MaxCount == 0) return ExitNotFound;
    // Refused here, before any output, rather than by Execute.
    try {
      qvx::QVXKTSplitMasks(FSearch.FileMasks());
    } catch (const std::exception& E) {
      Message(E.what());
      return ExitError;
    }

    // What the component searches for: the expression, or what the mode
    // makes of it; the expression comes back when the run is over.
    FExpression = FSearch.SearchString();
    struct Restore {
      qvx::TQVXSearchFileGrep& Search;
      const std::string& Expression;
      ~Restore() { Search.Refine()->SetTemplate(Expression); }
    } Restorer{FSearch, FExpression};
    if (FReport.WithoutMatch && FExpression.empty()) return ExitNotFound;  // every file holds the empty expression
    if (!DecideSearched()) return ExitError;

    DecideLineSettings();
    if (!PrepareOutput()) return ExitError;
    Wire();
    if (FReport.Progress) FProgress.emplace(Progress::For(FStreams.Err));
    {
      InterruptCatcher Catcher;
      PumpHookGuard Pump([this] { CheckInterrupt(); });
      const auto Searching = std::chrono::steady_clock::now();
      try {
        Execute();
      } catch (const std::exception& E) {
        Message(std::string("the search stopped: ") + E.what());
        // What was found before is written already: each file as it is reported.
        FErrors = true;
      }
      FSearching = std::chrono::steady_clock::now() - Searching;
      if (FProgress) FProgress->Finish();
      FInterrupted = InterruptCatcher::Interrupted();
    }
    if (!FWriteFailed && (std::fflush(FStreams.Out) != 0 || std::ferror(FStreams.Out))) FWriteFailed = true;
    Unwire();

    if (FReport.Stats && !FInterrupted && !FWriteFailed) WriteStats();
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
  // --stats, rg's block after the output. What the file search does not
  // report (the files it tested and their bytes) is not shown.
  void WriteStats() {
    const auto Seconds = [](std::chrono::steady_clock::duration D) {
      char Text[32];
      std::snprintf(Text, sizeof Text, "%.6f", std::chrono::duration<double>(D).count());
      return std::string(Text);
    };
    const bool Lines = FReport.Lines || FReport.Json;
    std::string Block = "\n";
    if (Lines) Block += std::to_string(FHitsShown) + " matches\n" + std::to_string(FLinesShown) + " matched lines\n";
    Block += std::to_string(FFound) + " files contained matches\n";
    Block += std::to_string(FPrinted) + " bytes printed\n";
    Block += Seconds(FSearching) + " seconds spent searching\n";
    Block += Seconds(std::chrono::steady_clock::now() - FStarted) + " seconds\n";
    Write(Block);
    if (!FWriteFailed && (std::fflush(FStreams.Out) != 0 || std::ferror(FStreams.Out))) FWriteFailed = true;
  }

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

  // -L searches for the files the expression does not hold for. With
  // --per-line a file is a candidate when it satisfies what a text with a
  // line that holds must satisfy (SomeLineExpression.h; every file, when
  // that is anything), and each candidate is judged line by line once
  // found (FoundFileOutput.h), from the hits of all its terms (FAnyTerm).
  bool DecideSearched() {
    if (FReport.WithoutMatch) {
      FSearch.Refine()->SetTemplate("NOT (" + FExpression + ")");
      return true;
    }
    if (!FReport.PerLine && !FReport.Invert) return true;
    const char* Option = FReport.Invert ? "-v" : "--per-line";
    if (FExpression.empty()) {
      Message(std::string(Option) + " needs an EXPRESSION");
      return false;
    }
    const std::string Any = qvx::QVXKTAnyTermExpressionOf(FExpression);
    if (Any.empty()) {
      Message(std::string(Option) +
              " cannot search for this expression: a term is too long to be written with its escapes");
      return false;
    }
    FAnyTerm = Any;
    // -v selects the lines NOT (EXPRESSION) holds for.
    TextSearcher Expression(
        MatchSettings{FReport.Invert ? "NOT (" + FExpression + ")" : FExpression, FSearch.Refine()->MatchCase()});
    Expression.Compile();
    const std::string Some = qvx::QVXKTSomeLineExpression(Expression.Code());
    FSearch.Refine()->SetTemplate(Some.empty() ? "(" + Any + ") OR NOT (" + Any + ")" : Some);
    return true;
  }

  // What is printed for a file found, and whether found files are read
  // again on the content threads that tested them while the walk goes on
  // (FoundFileOutput.h, qvx/lines/FoundFileWork.h), or with -j1 on the
  // walk's own thread right after its test, from the bytes the test read:
  // not with -q, which stops at the first file found.
  bool PrepareOutput() {
    const qvx::TQVXRefine& Refine = *FSearch.Refine();
    MatchSettings Match{{}, Refine.MatchCase(), Refine.WholeWordsOnly(), Refine.NearestLength(), Refine.MaxHits()};
    Match.WholeLines = Refine.WholeLinesOnly();
    const FoundFileSettings Settings{FReport,     FLine,
                                     FExpression, FReport.PerLine || FReport.Invert ? FAnyTerm : FExpression,
                                     Match,       FSearch.Encoding()};
    try {
      FFiles.emplace(Settings);
    } catch (const std::exception& E) {
      Message(E.what());
      return false;
    }
    if (FFiles->Reads() && !FReport.Quiet) {
      const FoundFiles* Files = &*FFiles;
      FPassed = std::make_unique<qvx::TQVXKTFoundFileWork>(
          [Files](const std::string& Dir, const std::string& Name, const char* Bytes, int64_t Size, int64_t& Held) {
            return std::static_pointer_cast<void>(Files->Ahead(Dir, Name, Bytes, Size, Held));
          },
          qvx::TQVXKTFoundFileWork::DefaultHeldLimit,
          // A file too large to be read whole for the test is read once,
          // its lines made as the scan answers for the test.
          [Files](const std::string& Dir, const std::string& Name, int Fd, int64_t Size, const std::string& Template,
                  int64_t& Held) { return Files->Judge(Dir, Name, Fd, Size, Template, Held); });
      FSearch.SetPassedContent(FPassed.get());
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
    FSearch.OnFound = [this](qvx::TObject*, qvx::PQVXKTFileRecord Rec) { Print(*Rec, FCopied); };
    FSearch.OnFileError = [this](qvx::TObject*, const qvx::TQVXKTFileError& E) { FileError(E); };
    FSearch.OnEnd = [this](qvx::TObject*) { FEnded = true; };
  }

  void Unwire() {
    FSearch.SetPassedContent(nullptr);
    FSearch.OnDirChange = nullptr;
    FSearch.OnFileChange = nullptr;
    FSearch.OnFound = nullptr;
    FSearch.OnFileError = nullptr;
    FSearch.OnEnd = nullptr;
  }

  void FileError(const qvx::TQVXKTFileError& E) {
    // Devices, FIFOs and sockets are never read, by design rather than by failure.
    if (E.Kind == qvx::TQVXKTFileErrorKind::NotRegularFile) return;
    // As rg: an ignore file that is wrong is said, but no file went
    // unsearched for it (its other rules apply), so the status stays.
    if (E.Kind == qvx::TQVXKTFileErrorKind::BadIgnoreFile) {
      Message("warning: ignore file " + E.Path + ": " + E.Reason);
      return;
    }
    FErrors = true;
    Message(E.Path + ": " + E.Reason);
  }

  bool Stopped() { return FStopped || CheckInterrupt() || FWriteFailed; }

  // Each PATH of Dirs in turn: directories and files (a run of them at
  // once) searched by the component, what it cannot read twice by a path
  // (standard input, a pipe) copied here once and handed to it, and a PATH
  // that is not there reported, as the walk would.
  void Execute() {
    const std::string Dirs = FSearch.Dirs();
    std::vector<std::string> Walked;
    auto Walk = [&] {
      if (Walked.empty() || Stopped()) return;
      FSearch.SetDirs(qvx::QVXKTJoinList(Walked));
      Walked.clear();
      ExecuteWalk();
    };
    try {
      for (const std::string& Path : qvx::QVXKTSplitList(Dirs)) {
        struct stat St {};
        const bool Input = Path == "-";
        const int StatError = Input || ::stat(Path.c_str(), &St) == 0 ? 0 : errno;
        if (!Input && StatError == 0 && (S_ISDIR(St.st_mode) || S_ISREG(St.st_mode))) {
          Walked.push_back(Path);
          continue;
        }
        Walk();
        if (Stopped()) break;
        if (StatError != 0) {
          FErrors = true;
          Message(Path + ": " + std::strerror(StatError));
        } else {
          SearchCopied(Input ? std::string() : Path);
        }
      }
      Walk();
    } catch (...) {
      FSearch.SetDirs(Dirs);
      throw;
    }
    FSearch.SetDirs(Dirs);
  }

  // Standard input (Path empty) or a file that is no regular one: read
  // once into a copy (QVXKTOpenInput, platform/InputCopy.h) when the component tests its content, and
  // printed from that copy.
  void SearchCopied(const std::string& Path) {
    std::string Head;  // what a streamed search read before it gave up
    if (Path.empty() && SearchStreamed(Head)) return;
    std::unique_ptr<qvx::TStream> Content;
    qvx::TQVXKTStreamEntry Entry;
    Entry.Name = Path.empty() ? StandardInputName : Path;
    Entry.IsPath = !Path.empty();
    Entry.Open = [&](qvx::TQVXKTFileError& Error) -> qvx::TStream* {
      const int Fd = Path.empty() ? STDIN_FILENO : ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
      if (Fd < 0) {
        Error = qvx::QVXKTFileError(qvx::TQVXKTFileErrorKind::CannotOpen, Path, errno);
        return nullptr;
      }
      try {
        Content = qvx::QVXKTOpenInput(Fd, Path.empty() ? "standard input" : Path, Head);
        FCopied = Content.get();
        Decode(*Content, Entry.Name);
      } catch (const std::exception& E) {
        Error = qvx::QVXKTFileError(qvx::TQVXKTFileErrorKind::CannotRead, Entry.Name, E.what());
        FCopied = nullptr;
      }
      if (!Path.empty()) ::close(Fd);
      return FCopied;
    };
    struct Restore {
      qvx::TStream*& Copied;
      std::unique_ptr<qvx::TQVXKTFileContent>& Text;
      std::string& Bytes;
      ~Restore() {
        Copied = nullptr;
        Text.reset();
        Bytes.clear();
      }
    } Done{FCopied, FCopiedText, FCopiedBytes};
    FSearch.SearchStream(Entry);
  }

  // Standard input that is no regular file, searched as it comes where the
  // search allows it (StreamedInput.h): true when it was, found or not;
  // false with Head what was read before the search gave it up to the copy.
  bool SearchStreamed(std::string& Head) {
    struct stat St {};
    if (::fstat(STDIN_FILENO, &St) != 0 || S_ISREG(St.st_mode)) return false;
    if (!FStreamPlanned) FStreamPlan = PlanStreamedInput(FFiles->Settings(), FLine);
    FStreamPlanned = true;
    if (!FStreamPlan) return false;
    const StreamedPlan& Plan = *FStreamPlan;
    StreamedOutcome Out;
    const LineFormat::EmitFn Emit = [this](std::string_view Text) { return !Stopped() && Write(Text); };
    try {
      Out = SearchStreamedInput(STDIN_FILENO, Plan, FFiles->Settings(), FLine, StandardInputName, Emit, FGroups,
                                [this] { return Stopped(); });
    } catch (const std::exception& E) {
      FErrors = true;
      Message(std::string(StandardInputName) + ": " + E.what());
      return true;
    }
    if (!Out.Searched) {
      Head = std::move(Out.Head);
      return false;
    }
    if (Out.Stopped && Stopped()) return true;
    if (!Out.Found) return true;
    FLinesShown += Out.Matching;
    FHitsShown += Out.Hits;
    if (Plan.What == StreamedPlan::Output::Lines) {
      ++FFound;
      if (FProgress) FProgress->Found();
      return true;
    }
    RenderedFile R;
    R.File = std::make_unique<FoundFile>();
    R.File->Rec.FileName = StandardInputName;
    if (Plan.What == StreamedPlan::Output::Count) {
      R.Text.emplace();
      bool Groups = false;
      LineFormat(
          FLine, [&R](std::string_view Text) { return R.Text->append(Text), true; }, StandardInputName, Groups)
          .End(Out.Matching);
    }
    Deliver(std::move(R));
    return true;
  }

  // A copy whose head asks for decoding (a byte-order mark, --encoding) is
  // read into memory and searched as the UTF-8 text it decodes to, as a
  // file is (qvx/lines/LineQuery.h), hits mapped back to its own bytes.
  void Decode(qvx::TStream& Copy, const std::string& Name) {
    std::string Head(qvx::QVXKTEncodingHead, '\0');
    Copy.SetPosition(0);
    Head.resize(static_cast<size_t>(std::max<int64_t>(Copy.Read(Head.data(), static_cast<int64_t>(Head.size())), 0)));
    Copy.SetPosition(0);
    if (qvx::QVXKTChooseEncoding(Head.data(), Head.size(), FSearch.Encoding()).Kind == qvx::TQVXKTEncodingKind::Raw)
      return;
    FCopiedBytes.resize(static_cast<size_t>(Copy.Size()));
    Copy.ReadBuffer(FCopiedBytes.data(), static_cast<int64_t>(FCopiedBytes.size()));
    Copy.SetPosition(0);
    FCopiedText =
        std::make_unique<qvx::TQVXKTFileContent>(Name, FCopiedBytes.data(), static_cast<int64_t>(FCopiedBytes.size()),
                                                 qvx::TQVXKTFileContent::ReadWhole, FSearch.Encoding());
    FCopied = &FCopiedText->Stream();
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

  // A found file, written in the order found: what its content thread
  // made of it (FoundFileOutput.h, qvx/lines/FoundFileWork.h), or read
  // again and written here.
  void Print(const qvx::TQVXKTFileRecord& Rec, qvx::TStream* Content = nullptr) {
    // After Ctrl-C nothing more is printed, and after a failed write
    // nothing more can be.
    if (Stopped()) return;
    if (const std::shared_ptr<RenderedFile> Made =
            FPassed && Content == nullptr ? FPassed->Take<RenderedFile>() : nullptr) {
      if (!Made->Text) Made->File->Rec = Rec;
      Deliver(std::move(*Made));
      return;
    }
    // Where the lines decide whether the file is found, they are made before it is counted.
    if (FFiles->FoundByLines()) {
      Deliver(FFiles->Render(Rec, Content));
      return;
    }
    RenderedFile R;
    R.File = FFiles->Prepare(Rec, Content);
    if (Content != nullptr && FCopiedText) {
      R.File->Decoded = FCopiedText.get();
      R.File->Encoding = FCopiedText->Encoding();
    }
    Deliver(std::move(R));
  }

  // Reports, counts and writes one found file.
  void Deliver(RenderedFile R) {
    if (!R.File || Stopped()) return;  // abandoned, or printing has ended
    FoundFile& F = *R.File;
    ReportAll(F.Messages);
    if (!F.Found) return;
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
    if (R.Text) {
      if (R.Groups && FGroups && FLine.Separators && !FLine.Count && !FLine.OnlyMatching) Write("--\n");
      FGroups = FGroups || R.Groups;
      Write(*R.Text);
      FLinesShown += F.LinesShown;
      FHitsShown += F.HitsShown;
      return;
    }
    // Ctrl-C stops a long file's lines too, between two of them.
    const LineFormat::EmitFn Emit = [this](std::string_view Text) { return !Stopped() && Write(Text); };
    const size_t Reported = F.Messages.size();
    FFiles->Write(F, Emit, FGroups);
    FLinesShown += F.LinesShown;
    FHitsShown += F.HitsShown;
    ReportAll({F.Messages.begin() + static_cast<ptrdiff_t>(Reported), F.Messages.end()});
  }

  void ReportAll(const std::vector<std::string>& Messages) {
    for (const std::string& Text : Messages) {
      FErrors = true;
      Message(Text);
    }
  }

  // Whole lines only, so that an interrupt never leaves half of one: a
  // terminal gets each line as it is written, anything else (a pipe, a
  // file) a block at a time, as grep writes, and the rest at the end.
  bool Write(std::string_view Text) {
    if (FWriteFailed) return false;
    FPrinted += static_cast<int64_t>(Text.size());
    // Only this thread writes the output.
    if (::fwrite_unlocked(Text.data(), 1, Text.size(), FStreams.Out) != Text.size() ||
        ((FOutIsTerminal || FReport.LineBuffered) && std::fflush(FStreams.Out) != 0)) {
      FWriteFailed = true;
      FSearch.Cancel();
      return false;
    }
    return true;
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
  // For --stats: what the output showed, and when the run and its search began.
  int64_t FLinesShown = 0, FHitsShown = 0, FPrinted = 0;
  std::chrono::steady_clock::time_point FStarted = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration FSearching{};
  bool FErrors = false;
  bool FWriteFailed = false;
  bool FEnded = false;
  bool FCancelled = false;
  bool FInterrupted = false;
  bool FStopped = false;  // -q found its file
  LineSettings FLine;
  std::string FExpression;  // the search's, as given
  std::string FAnyTerm;     // --per-line: the expression any of its terms satisfies
  std::optional<FoundFiles> FFiles;
  std::unique_ptr<qvx::TQVXKTFoundFileWork>
      FPassed;           // what the content threads made of the files they tested, if anything
  bool FGroups = false;  // a group of context lines was printed

  // Standard input's streamed search, once planned (empty inside: it is copied).
  bool FStreamPlanned = false;
  std::unique_ptr<StreamedPlan> FStreamPlan;

  // What SearchCopied's entry was read into, while the component searches
  // it: the copy, or the text it decodes to (FCopiedText, over FCopiedBytes).
  qvx::TStream* FCopied = nullptr;
  std::string FCopiedBytes;
  std::unique_ptr<qvx::TQVXKTFileContent> FCopiedText;
};

}  // namespace

std::string ExpressionProblem(qvx::TQVXSearchFileGrep& Search) {
  return ExpressionProblem(*Search.Refine(), Search.SearchString());
}

int SearchFiles(qvx::TQVXSearchFileGrep& Search, const ReportSettings& Report, const OutputStreams& Streams,
                const BuilderStep& OpenBuilder) {
  FileSearchRun Run(Search, Report, Streams);
  return Run.Run(OpenBuilder);
}

}  // namespace qvxgrep
