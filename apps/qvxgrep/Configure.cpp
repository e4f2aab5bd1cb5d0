#include "Configure.h"

#include <optional>
#include <string>

#include <qvx/components/QVXSearchBase.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/DateBound.h>
#include <qvx/platform/DateTime.h>

#include "Printer.h"

namespace qvxgrep {

namespace {

qvx::TQVXKTFileAttributes AttributesOf(const std::vector<std::string>& Names) {
  qvx::TQVXKTFileAttributes Set;
  for (const std::string& N : Names) {
    if (N == "readonly") Set.Include(qvx::fmReadOnly);
    if (N == "hidden") Set.Include(qvx::fmHidden);
    if (N == "system") Set.Include(qvx::fmSystem);
    if (N == "archive") Set.Include(qvx::fmArchive);
  }
  return Set;
}

std::string JoinDirectories(const std::vector<std::string>& Dirs) {
  if (Dirs.empty()) return ".";
  std::string List;
  for (const std::string& D : Dirs) List += (List.empty() ? "" : ";") + D;
  return List;
}

struct BoundOption {
  const char* Name;
  std::optional<DateBound> GrepOptions::*Value;
  qvx::TQVXKTCheckDate Check;
};

const BoundOption Bounds[] = {
    {"created-after", &GrepOptions::CreatedAfter, qvx::scdCreateAfter},
    {"created-before", &GrepOptions::CreatedBefore, qvx::scdCreateBefore},
    {"accessed-after", &GrepOptions::AccessedAfter, qvx::scdAccessedAfter},
    {"accessed-before", &GrepOptions::AccessedBefore, qvx::scdAccessedBefore},
    {"modified-after", &GrepOptions::ModifiedAfter, qvx::scdModifiedAfter},
    {"modified-before", &GrepOptions::ModifiedBefore, qvx::scdModifiedBefore},
};

qvx::TQVXKTDateTime* BoundObject(qvx::TQVXSearchFileGrep& Search, qvx::TQVXKTCheckDate Check) {
  switch (Check) {
    case qvx::scdCreateAfter: return Search.CreatedAfter();
    case qvx::scdCreateBefore: return Search.CreatedBefore();
    case qvx::scdAccessedAfter: return Search.AccessedAfter();
    case qvx::scdAccessedBefore: return Search.AccessedBefore();
    case qvx::scdModifiedAfter: return Search.ModifiedAfter();
    default: return Search.ModifiedBefore();
  }
}

}  // namespace

qvx::TQVXKTResults ResultsFor(const GrepOptions& O) {
  qvx::TQVXKTResults Results{qvx::srsDir, qvx::srsFilename};
  if (O.Fields.empty()) {
    if (O.Json)
      for (EntryField F : AllEntryFields()) Results.Include(EntryFieldResult(F));
    return Results;
  }
  for (const std::string& Name : O.Fields)
    if (auto F = EntryFieldNamed(Name)) Results.Include(EntryFieldResult(*F));
  return Results;
}

void ConfigureSearch(const GrepOptions& O, qvx::TQVXSearchFileGrep& Search, bool OnlyGiven) {
  auto Wanted = [&](const char* LongName) { return !OnlyGiven || O.WasGiven(LongName); };

  Search.Refine()->SetTemplate(O.Expression);
  if (!OnlyGiven || !O.Directories.empty()) Search.SetDirs(JoinDirectories(O.Directories));
  if (Wanted("masks")) Search.SetFileMasks(O.Masks);
  if (Wanted("no-recurse")) Search.SetRecurseSubDirs(!O.NoRecurse);
  if (Wanted("min-size")) Search.SetMinSize(O.MinSize);
  if (Wanted("max-size")) Search.SetMaxSize(O.MaxSize);
  if (Wanted("attr"))
    Search.SetAttributes(O.Attributes.empty() ? qvx::TQVXKTFileAttributes{qvx::fmAnyfile}
                                              : AttributesOf(O.Attributes));

  qvx::TQVXKTCheckDates Checks = OnlyGiven ? Search.CheckDates() : qvx::TQVXKTCheckDates();
  for (const BoundOption& B : Bounds) {
    const std::optional<DateBound>& Value = O.*(B.Value);
    if (!Value) continue;
    // Every field was checked when the option was read.
    BoundObject(Search, B.Check)
        ->SetDateTime(qvx::EncodeDateTime(Value->Year, Value->Month, Value->Day, Value->Hour, Value->Minute,
                                          Value->Second, Value->Millisecond));
    Checks.Include(B.Check);
  }
  Search.SetCheckDates(Checks);

  // One notification, so that the inner refine takes all three at once.
  qvx::TQVXSearchOptions* Options = Search.SearchOptions();
  Options->BeginUpdate();
  if (Wanted("match-case")) Options->SetMatchCase(O.MatchCase);
  if (Wanted("whole-words")) Options->SetWholeWordsOnly(O.WholeWords);
  if (Wanted("near")) Options->SetNearestLength(O.Near);
  Options->EndUpdate(true);

  if (Wanted("threaded")) Search.SetThreadedSearch(O.Threaded);
  // Not a setting of the search but of this run: always the command line's.
  Search.SetContentThreads(O.Threads);
  if (!OnlyGiven || O.WasGiven("fields") || O.WasGiven("json")) Search.SetResultValues(ResultsFor(O));
}

}  // namespace qvxgrep
