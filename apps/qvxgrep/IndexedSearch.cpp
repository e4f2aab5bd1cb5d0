#include "IndexedSearch.h"

#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <qvx/filesearch/FileFilters.h>
#include <qvx/index/FileIndex.h>

#include "Configure.h"
#include "ExitStatus.h"
#include "Interrupt.h"

namespace qvxgrep {

namespace {

std::string ProgressText(const qvx::TQVXKTIndexProgress& P) {
  // Shifting by 20 rounds down to whole MiB: 3500000 bytes show as 3.
  std::string Text = "index: " + std::to_string(P.Files) + " files, " + std::to_string(P.Read) + " of " +
                     std::to_string(P.ToRead) + " new or changed read (" + std::to_string(P.Bytes >> 20) + " MiB)";
  if (P.Removed > 0) Text += ", " + std::to_string(P.Removed) + " dropped";
  return Text;
}

// The directories among the search's PATHs: what the walk will walk.
std::string WalkedDirectories(const std::string& Dirs) {
  std::vector<std::string> Walked;
  for (const std::string& Path : qvx::QVXKTSplitList(Dirs)) {
    struct stat St {};
    if (Path != "-" && ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode)) Walked.push_back(Path);
  }
  return qvx::QVXKTJoinList(Walked);
}

void ShowProgress(qvx::TQVXFileIndex& Index, std::FILE* Err) {
  const bool Live = ::isatty(::fileno(Err)) != 0;
  auto Last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now() -
                                                                      std::chrono::seconds(1));
  Index.OnRefreshProgress = [Live, Last, Err](qvx::TObject*, const qvx::TQVXKTIndexProgress& P) {
    const auto Now = std::chrono::steady_clock::now();
    if (!P.Done && Now - *Last < (Live ? std::chrono::milliseconds(100) : std::chrono::seconds(1))) return;
    *Last = Now;
    if (Live)
      std::fprintf(Err, "\r\033[K%s%s", ProgressText(P).c_str(), P.Done ? "\n" : "");
    else
      std::fprintf(Err, "%s\n", ProgressText(P).c_str());
    std::fflush(Err);
  };
}

// Step on the search's walked directories (none: nothing to refresh).
template <typename TStep>
void OverWalkedDirectories(qvx::TQVXSearchFileGrep& Search, TStep Step) {
  const std::string Dirs = Search.Dirs();
  Search.SetDirs(WalkedDirectories(Dirs));
  try {
    if (!Search.Dirs().empty()) Step();
  } catch (...) {
    Search.SetDirs(Dirs);
    throw;
  }
  Search.SetDirs(Dirs);
}

// The index file O names: --index FILE, or for --indexed the default
// place of the one directory searched. "" and Error set when there is none.
std::string IndexFileFor(const GrepOptions& O, qvx::TQVXSearchFileGrep& Search, std::string& Error) {
  if (!O.IndexDefault) return O.IndexFile;
  const std::vector<std::string> Dirs = qvx::QVXKTSplitList(WalkedDirectories(Search.Dirs()));
  if (Dirs.size() != 1) {
    Error = "--indexed names the index after the one directory searched, and this search has " +
            std::to_string(Dirs.size()) + "; name it with --index FILE";
    return {};
  }
  try {
    return qvx::TQVXFileIndex::DefaultFileName(Dirs.front());
  } catch (const std::exception& E) {
    Error = E.what();
    return {};
  }
}

}  // namespace

int SearchWithIndex(const GrepOptions& O, qvx::TQVXSearchFileGrep& Search, const ReportSettings& Report,
                    const OutputStreams& Streams, const BuilderStep& OpenBuilder) {
  if (O.IndexFile.empty() && !O.IndexDefault) return SearchFiles(Search, Report, Streams, OpenBuilder);
  auto Say = [&](const std::string& Text) {
    std::fprintf(Streams.Err, "qvxgrep: %s\n", Text.c_str());
    std::fflush(Streams.Err);
  };
  std::string Error;
  const std::string FileName = IndexFileFor(O, Search, Error);
  if (FileName.empty()) {
    Say(Error);
    return ExitError;
  }
  struct stat St {};
  if (O.NoIndexRefresh && ::stat(FileName.c_str(), &St) != 0 && errno == ENOENT) {
    Say("Index \"" + FileName +
        "\": no such index file yet; --no-index-refresh searches only through an index that exists (make it "
        "with --index-refresh-only, or search once without --no-index-refresh)");
    return ExitError;
  }
  qvx::TQVXFileIndex Index(nullptr);
  Index.SetFileName(FileName);
  // -j bounds the threads that read files for the index too (0: as the
  // cores allow).
  Index.SetReadThreads(O.Threads);
  if (O.Progress) ShowProgress(Index, Streams.Err);
  // Said whether or not --progress is given: the search is slower this once.
  Index.OnRebuild = [&Say](qvx::TObject*, const std::string& Reason) { Say(Reason); };
  // Why Watchman could not stand for a walk: worth a line where the user
  // asked to see how the index fares.
  Index.SetWatch(O.IndexWatch);
  if (O.Progress) Index.OnNote = [&Say](qvx::TObject*, const std::string& Note) { Say(Note); };
  auto Failed = [&](const std::exception& E) {
    Say(E.what());
    return ExitError;
  };
  bool Refreshing = !O.NoIndexRefresh && !O.IndexRefreshOnly;
  bool Usable = true;
  try {
    if (O.IndexRebuild) Index.Rebuild();
    if (O.IndexRefreshOnly) {
      OverWalkedDirectories(Search, [&] { Index.Refresh(Search); });
      return ExitFound;
    }
    // The search goes through the index as it stands and notes what its
    // walk saw; the index is brought up to date from that afterwards, so
    // that "refresh, then search" walks the tree once.
    if (Refreshing) Index.StartRecord();
  } catch (const qvx::EQVXIndexUnwritable& E) {
    // Asked only to search, the search still goes: through the index as
    // it stands, or, where none could be made, without one.
    if (O.IndexRebuild || O.IndexRefreshOnly) return Failed(E);
    Refreshing = false;
    Usable = ::stat(FileName.c_str(), &St) == 0;
    Say(std::string("warning: ") + E.what() +
        (Usable ? "; searching through it as it stands, without updating it" : "; searching without an index"));
  } catch (const std::exception& E) {
    return Failed(E);
  }
  int Cancels = 0;
  Search.OnCancel = [&Cancels](qvx::TObject*) { ++Cancels; };
  if (Usable) Search.SetIndex(&Index);
  const int Status = SearchFiles(Search, Report, Streams, OpenBuilder);
  Search.SetIndex(nullptr);
  Search.OnCancel = nullptr;
  if (!Refreshing) return Status;
  // Ctrl-C: the index stays as it was (it is never wrong, only older).
  if (Status == ExitInterrupted || InterruptCatcher::Interrupted()) return Status;
  try {
    // A search cancelled early (-q, a failed write) did not see the whole
    // tree: the index walks it itself.
    OverWalkedDirectories(Search, [&] {
      if (Cancels == 0)
        Index.RefreshFromRecord(Search);
      else
        Index.RefreshAfterSearch(Search);
    });
  } catch (const qvx::EQVXIndexUnwritable& E) {
    // The search's answers are whole; only the index is older.
    Say(std::string("warning: ") + E.what() + "; the search went through it as it stood");
    return Status;
  } catch (const std::exception& E) {
    return Failed(E);
  }
  return Status;
}

int RunFileSearch(const GrepOptions& O, const OutputStreams& Streams, const BuilderStep& OpenBuilder) {
  qvx::TQVXSearchFileGrep Search(nullptr);
  ConfigureSearch(O, Search, false);
  return SearchWithIndex(O, Search, ReportFor(O), Streams, OpenBuilder);
}

}  // namespace qvxgrep
