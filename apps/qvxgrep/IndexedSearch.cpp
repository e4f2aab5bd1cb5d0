/*
 * Runs a file search with or without an index and turns an index failure into a message and an
 * error status. The index is a local of SearchWithIndex, attached to Search just while SearchFiles
 * runs. The refresh borrows the same Search, its directory list narrowed for that time, and comes
 * before the search so that the search sees the updated index.
 */
#include "IndexedSearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <qvx/filesearch/FileFilters.h>
#include <qvx/index/FileIndex.h>

#include "ExitStatus.h"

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

void Refresh(qvx::TQVXFileIndex& Index, qvx::TQVXSearchFileGrep& Search, bool ShowProgress, std::FILE* Err) {
  const bool Live = ::isatty(::fileno(Err)) != 0;
  // Set one second back, so the first report passes the interval test at once.
  auto Last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  if (ShowProgress)
    Index.OnRefreshProgress = [&](qvx::TObject*, const qvx::TQVXKTIndexProgress& P) {
      const auto Now = std::chrono::steady_clock::now();
      // The closing report (Done) skips the interval test, so the final totals are shown.
      if (!P.Done && Now - Last < (Live ? std::chrono::milliseconds(100) : std::chrono::seconds(1))) return;
      Last = Now;
      if (Live)
        std::fprintf(Err, "\r\033[K%s%s", ProgressText(P).c_str(), P.Done ? "\n" : "");
      else
        std::fprintf(Err, "%s\n", ProgressText(P).c_str());
      std::fflush(Err);
    };
  const std::string Dirs = Search.Dirs();
  Search.SetDirs(WalkedDirectories(Dirs));
  try {
    if (!Search.Dirs().empty()) Index.Refresh(Search);
  } catch (...) {
    // The caller's Search gets its full list back on failure too, files and "-" included.
    Search.SetDirs(Dirs);
    throw;
  }
  Search.SetDirs(Dirs);
}

}  // namespace

int SearchWithIndex(const GrepOptions& O, qvx::TQVXSearchFileGrep& Search, const ReportSettings& Report,
                    const OutputStreams& Streams, const BuilderStep& OpenBuilder) {
  if (O.IndexFile.empty()) return SearchFiles(Search, Report, Streams, OpenBuilder);
  qvx::TQVXFileIndex Index(nullptr);
  Index.SetFileName(O.IndexFile);
  try {
    if (O.IndexRebuild) Index.Rebuild();
    if (!O.NoIndexRefresh) Refresh(Index, Search, O.Progress, Streams.Err);
  } catch (const std::exception& E) {
    std::fprintf(Streams.Err, "qvxgrep: %s\n", E.what());
    return ExitError;
  }
  if (O.IndexRefreshOnly) return ExitFound;
  Search.SetIndex(&Index);
  const int Status = SearchFiles(Search, Report, Streams, OpenBuilder);
  // Search outlives Index, so the pointer is taken back before Index is destroyed.
  Search.SetIndex(nullptr);
  return Status;
}

}  // namespace qvxgrep
