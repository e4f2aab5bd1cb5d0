// The scope of an index: the directories its last full refresh walked and
// the walk settings it walked them with (masks, size and date bounds,
// attributes, exclusions, hidden names, ignore files, depth), recorded in
// the index file (meta "scope"). The index holds the files that walk
// reached; a search through it may look at fewer (narrower filters, a
// subfolder) or at others (filters the scope excluded), and the index
// neither shrinks to the first nor grows to the second.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/platform/DirectoryEnumeration.h>

namespace qvx {

struct TQVXKTIndexScope {
  std::vector<std::string> Dirs;  // as the refresh was given them
  TQVXKTWalkSettings Settings;    // as the refresh's walk ran (ContentTest on)

  bool operator==(const TQVXKTIndexScope&) const;
};

// The scope a refresh of Dirs under Settings defines, with the date
// bounds CheckDates leaves out of force cleared, and what decides nothing
// about which files the walk reaches (ContentTest, TypeOnly, SkipBinary:
// a refresh's content test reads binary files too) as a refresh has it,
// so that two searches that reach the same files have equal scopes.
TQVXKTIndexScope QVXKTScopeOf(const std::vector<std::string>& Dirs, const TQVXKTWalkSettings& Settings,
                              TQVXKTCheckDates CheckDates);

// The scope as the meta table stores it, and back; nothing for a text
// that is none (an index made before scopes were recorded).
std::string QVXKTScopeText(const TQVXKTIndexScope& Scope);
std::optional<TQVXKTIndexScope> QVXKTParseScope(std::string_view Text);

// Whether the scope's walk reaches the file Path with the look Entry,
// judged from the path and the look (WalkReach.h, QVXKTPassesFilters);
// its ignore rules are taken as passed.
bool QVXKTScopeHolds(const TQVXKTIndexScope& Scope, const std::string& Path, const TSearchRec& Entry);

// Whether every file a search of Dirs under Settings examines lies in the
// scope in everything that cannot be judged from a path and a look: each
// of Dirs is one of the scope's directories or below one (as the walk forms
// paths), and the search passes over at least what the scope's walk passes
// over by its ignore rules. Its masks, bounds, exclusions, hidden names and
// depth may differ: those are judged per file.
bool QVXKTScopeCovers(const TQVXKTIndexScope& Scope, const std::vector<std::string>& Dirs,
                      const TQVXKTWalkSettings& Settings);

}  // namespace qvx
