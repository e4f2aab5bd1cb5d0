// A tree the index's last refresh walked while Watchman (Watchman.h)
// watched it: what that refresh recorded (TQVXKTWatchRecord, meta "watch"
// of the index file), and how a search goes by the record instead of a
// walk (TQVXFileIndex::KnownFiles, FileIndex.h).
//
// The record holds Watchman's clock taken before the refresh's walk began,
// the scope that walk covered (IndexScope.h), and what the index cannot
// learn from Watchman: the files the walk reached through a symbolic link
// (Watchman sees a link change, not a change of what it names) or found
// read-only (the index keeps no mode, so a search looks at them), the files
// it reached but could not index (unreadable, too large: a search scans
// them), and the ignore files above the watched root (outside Watchman's
// view; so is the root repository's .git/info/exclude), each with the
// identity it had. Since every change made after the clock is one Watchman
// reports, a file it does not report is as the index read it: a search
// need only examine the candidates of its query and the changed files.
//
// A change the walk alone can judge voids that: a file or directory the
// index does not hold that the walk would reach (new, or newly let through),
// a changed ignore file, a repository appearing or going, a directory that
// can no longer be listed, a guard whose identity changed. Changes the
// scope's walk passes over (by exclusions, hidden names, masks, depth or
// ignore rules) and those inside .git (which the walk never enters) do not.
//
// What Watchman cannot see stays out of its promise: a file written through
// a hard link that lies outside the watched tree changes no directory
// Watchman watches, so a tree whose files are linked from elsewhere and
// written there must not be searched by the record.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qvx/filesearch/ContentPrefilter.h>
#include <qvx/index/internal/IndexScope.h>
#include <qvx/index/internal/IndexedFiles.h>

namespace qvx {

class TQVXKTWatchman;

// A file outside Watchman's view whose change would change the walk.
struct TQVXKTWatchGuard {
  std::string Path;
  bool Exists = false;
  TQVXKTFileIdentity Identity;

  bool operator==(const TQVXKTWatchGuard&) const = default;
};

struct TQVXKTWatchRecord {
  std::string Root;   // the watched root (absolute, as Watchman names it)
  std::string Clock;  // before the walk began
  TQVXKTIndexScope Scope;
  std::vector<std::string> Relative;  // each scope directory below Root ("" for Root)
  // Index paths whose look the index cannot give: reached through a
  // symbolic link, or read-only (the index records no mode).
  std::vector<std::string> MustLook;
  std::vector<std::string> Unindexed;  // index paths reached and not indexed
  std::vector<TQVXKTWatchGuard> Guards;
};

// Raises (a std::exception) for a path or mask that is not UTF-8.
std::string QVXKTWatchRecordText(const TQVXKTWatchRecord& Record);
// Nothing for a text that is none.
std::optional<TQVXKTWatchRecord> QVXKTParseWatchRecord(std::string_view Text);

// Before a refresh's walk of Scope: the root Watchman watches the scope's
// directories under (WatchedRoot, or, when that is empty, the root of a
// watch started where none is), each directory's place below it, the
// guards and the clock. False, with Why, when Watchman cannot vouch for
// the walk.
bool QVXKTStartWatchRecord(TQVXKTWatchman& Watchman, const TQVXKTIndexScope& Scope, const std::string& WatchedRoot,
                           TQVXKTWatchRecord& Record, std::string& Why);

// What changed in the record's scope since its clock, as index paths.
struct TQVXKTWatchedChanges {
  std::string Clock;                 // of Watchman's answer
  std::vector<std::string> Changed;  // there: the index holds it, or it is a link or unindexed file
  std::vector<std::string> Gone;     // no longer a file
};

// The changes, judged; nothing, with Why, where the walk must judge them
// or Watchman does not answer. Held tells whether the index holds a path.
std::optional<TQVXKTWatchedChanges> QVXKTWatchedChangesOf(TQVXKTWatchman& Watchman, const TQVXKTWatchRecord& Record,
                                                          const std::function<bool(const std::string&)>& Held,
                                                          std::string& Why);

// Whether a search of Dirs under Settings may go by the record: its scope
// covers them (QVXKTScopeCovers) and the search's filters let through no
// file the scope's did not. False, with Why, else.
bool QVXKTWatchServes(const TQVXKTWatchRecord& Record, const std::vector<std::string>& Dirs,
                      const TQVXKTWalkSettings& Settings, std::string& Why);

// The files a search of Dirs under Settings examines: the files of Ids
// (sorted; the query's candidates) under Dirs, with the look the index
// recorded where the search's filters need nothing more, and the changed,
// MustLook and unindexed files under Dirs, for the search to look at.
TQVXKTKnownFiles QVXKTWatchedKnownFiles(const TQVXKTWatchRecord& Record, const TQVXKTIndexedFiles& Files,
                                        const std::vector<int64_t>& Ids, const TQVXKTWatchedChanges& Changes,
                                        const std::vector<std::string>& Dirs, const TQVXKTWalkSettings& Settings);

// The record after the index applied Changes: their clock, the files to
// look at and the unindexed files as they are now (Unread: the changed files that could
// not be read).
void QVXKTAdvanceWatchRecord(TQVXKTWatchRecord& Record, const TQVXKTWatchedChanges& Changes,
                             const std::vector<std::string>& Unread);

}  // namespace qvx
