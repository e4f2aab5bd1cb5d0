/*
 * Carries the parsed options over to the file search component, either as a complete configuration
 * or laid over settings already there. The Wanted test decides between the two for most settings,
 * while the expression, whole-lines mode and content thread count are written on every call. Match
 * options are set inside one update bracket, and the result fields come from the same report
 * settings that drive the printing.
 */
#include "Configure.h"

#include <optional>
#include <string>

#include <qvx/components/QVXSearchBase.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/DateBoundTable.h>
#include <qvx/filesearch/FileFilters.h>

#include "ReportSettings.h"
#include "Printer.h"

namespace qvxgrep {

namespace {

std::string JoinPaths(const std::vector<std::string>& Paths) { return Paths.empty() ? "." : qvx::QVXKTJoinList(Paths); }

}  // namespace

qvx::TQVXKTResults ResultsFor(const GrepOptions& O) { return EntryResults(ReportFor(O).Fields); }

void ConfigureSearch(const GrepOptions& O, qvx::TQVXSearchFileGrep& Search, bool OnlyGiven) {
  auto Wanted = [&](const char* LongName) { return !OnlyGiven || O.WasGiven(LongName); };

  Search.Refine()->SetTemplate(O.Expression);
  if (!OnlyGiven || !O.Paths.empty()) Search.SetDirs(JoinPaths(O.Paths));
  // A -g !GLOB alone leaves the stored masks as they are.
  if (!OnlyGiven || O.GlobsGiven) Search.SetFileMasks(O.Masks);
  if (Wanted("exclude")) Search.SetExcludeMasks(qvx::QVXKTJoinList(O.Excludes));
  if (Wanted("exclude-dir")) Search.SetExcludeDirMasks(qvx::QVXKTJoinList(O.ExcludeDirs));
  if (Wanted("recurse")) Search.SetRecurseSubDirs(!O.NoRecurse);
  if (Wanted("max-depth")) Search.SetMaxDepth(O.MaxDepth);
  if (Wanted("ignore")) Search.SetIgnoreFiles(O.Ignore);
  if (Wanted("hidden")) Search.SetSkipHidden(!O.Hidden);
  if (Wanted("follow")) Search.SetFollowLinks(O.FollowLinks);
  // Order and direction change together, so a sort given over a stored search replaces its stored
  // direction as well.
  if (Wanted("sort")) {
    Search.SetOrder(O.Order);
    Search.SetReverseOrder(O.ReverseOrder);
  }
  if (Wanted("binary")) Search.SetSkipBinaryFiles(!O.Binary);
  if (Wanted("encoding")) Search.SetEncoding(O.Encoding);
  if (Wanted("min-size")) Search.SetMinSize(O.MinSize);
  if (Wanted("max-size")) Search.SetMaxSize(O.MaxSize);
  // With O.ListFiles the attributes are written even over a stored search that was given no attr,
  // and an empty set becomes fmAnyfile.
  if (Wanted("attr") || O.ListFiles)
    Search.SetAttributes(O.Attributes.Empty() ? qvx::TQVXKTFileAttributes{qvx::fmAnyfile} : O.Attributes);

  // If the stored search checks one bound and the command line gives a different one, both are
  // checked; in a full configuration only the given one is.
  qvx::TQVXKTCheckDates Checks = OnlyGiven ? Search.CheckDates() : qvx::TQVXKTCheckDates();
  for (const qvx::TQVXKTDateBoundInfo& B : qvx::QVXKTDateBounds) {
    // The check indexes O.Dates, so a bound added to the table needs its slot there. A bound not
    // given keeps its date in the component untouched.
    const std::optional<DateBound>& Given = O.Dates[B.Check];
    if (!Given) continue;
    (Search.*B.Bound)()->SetDateTime(Given->Value);
    Checks.Include(B.Check);
  }
  Search.SetCheckDates(Checks);

  // One notification, so that the inner refine takes all three at once.
  qvx::TQVXSearchOptions* Options = Search.SearchOptions();
  Options->BeginUpdate();
  if (Wanted("case-sensitive")) Options->SetMatchCase(O.MatchCase);
  if (Wanted("whole-words")) Options->SetWholeWordsOnly(O.WholeWords);
  if (Wanted("near")) Options->SetNearestLength(O.Near);
  Options->EndUpdate(true);

  // -x is this run's, never stored with a saved search.
  Search.Refine()->SetWholeLinesOnly(O.WholeLines);
  if (Wanted("threaded")) Search.SetThreadedSearch(O.Threaded);
  // Not a setting of the search but of this run: always the command line's.
  Search.SetContentThreads(O.Threads);
  // Over a stored search, its result fields stay unless one of these two options was given.
  if (!OnlyGiven || O.WasGiven("fields") || O.WasGiven("json")) Search.SetResultValues(ResultsFor(O));
}

}  // namespace qvxgrep
