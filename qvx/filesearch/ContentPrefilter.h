// A prefilter of the content test: something that knows, before a file is
// opened, that its content cannot satisfy the search (an index of the
// tree's files). The file search asks it once per compilation of its
// content test (Begin, on the search's thread) and is handed the answer as
// an immutable set of candidates, which the content test then consults for
// each file it is about to open, on whichever thread tests the file; the
// candidates are only read from then on, so any number of threads may ask
// them at once.
//
// The contract that keeps a search's answers exact: MayHold answers false
// only for a file whose content certainly does not satisfy the key Begin was
// given. A file it knows nothing certain about (one that changed, one it
// has not seen) is a candidate. A file that is not a candidate fails the
// content test without being opened, with no error: exactly what its test
// would have answered.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qvx/filesearch/ContentKey.h>
#include <qvx/platform/DirectoryEnumeration.h>

namespace qvx {

struct TQVXKTWalkSettings;

class TQVXKTContentCandidates {
public:
  virtual ~TQVXKTContentCandidates() = default;
  // Path as the walk forms it; Entry what the walk's look at it found.
  virtual bool MayHold(const std::string& Path, const TSearchRec& Entry) const = 0;
};

// A file a prefilter names for a search that need not walk.
struct TQVXKTKnownFile {
  std::string Path;  // as the walk forms it from one of the search's Dirs
  // What a look at it finds: Name, Attr, Size, LastWriteTime, ChangeTime,
  // Inode, Device and Regular, as the file was when the prefilter last saw
  // it unchanged. Looked false: nothing is known; the search looks itself.
  TSearchRec Entry;
  bool Looked = false;
};

struct TQVXKTKnownFiles {
  std::vector<TQVXKTKnownFile> Files;  // in any order, each path once
  // Instead of naming files: the prefilter rules out no file of this
  // search and needs nothing from it (neither its walk's looks nor its
  // candidates' questions), so the search walks exactly as one without a
  // prefilter, which spares looking at each file.
  bool Scan = false;
};

class TQVXKTContentPrefilter {
public:
  virtual ~TQVXKTContentPrefilter() = default;
  // The candidates for Key (compiled: its Code is set), or nullptr when
  // every file is one. Errors (an index that cannot be read) are raised and
  // end the search as any other error of the search does.
  virtual std::shared_ptr<const TQVXKTContentCandidates> Begin(const TQVXKTContentKey& Key) = 0;

  // A search that need not walk: for a search of Dirs (as the search was
  // given them) under Settings, whose content test Begin was just given
  // Key for, the files it must examine, or nothing when it must walk.
  //
  // The contract: every file the walk would examine and whose content
  // test might pass is among them (a file left out certainly fails its
  // test, or is one the walk would not reach). The prefilter answers only
  // where its knowledge of the tree stands for the walk's in everything
  // that cannot be judged from a path and a look: the ignore rules, the
  // directories that can be listed, the files that exist. The search
  // itself applies everything else the walk applies (masks, exclusions,
  // hidden names, depth, sizes, dates, attributes) to the files named, and
  // raises their events in walk order.
  virtual std::optional<TQVXKTKnownFiles> KnownFiles(const TQVXKTContentKey& Key, const std::vector<std::string>& Dirs,
                                                     const TQVXKTWalkSettings& Settings);
};

inline std::optional<TQVXKTKnownFiles> TQVXKTContentPrefilter::KnownFiles(const TQVXKTContentKey&,
                                                                          const std::vector<std::string>&,
                                                                          const TQVXKTWalkSettings&) {
  return std::nullopt;
}

}  // namespace qvx
