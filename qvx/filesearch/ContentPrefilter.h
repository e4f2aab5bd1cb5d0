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
#include <string>

#include <qvx/filesearch/ContentKey.h>

namespace qvx {

// Only passed through here: the walk's look at an entry (DirectoryEnumeration.h).
struct TSearchRec;

class TQVXKTContentCandidates {
public:
  virtual ~TQVXKTContentCandidates() = default;
  // Path as the walk forms it; Entry what the walk's look at it found.
  virtual bool MayHold(const std::string& Path, const TSearchRec& Entry) const = 0;
};

class TQVXKTContentPrefilter {
public:
  virtual ~TQVXKTContentPrefilter() = default;
  // The candidates for Key (compiled: its Code is set), or nullptr when
  // every file is one. Errors (an index that cannot be read) are raised and
  // end the search as any other error of the search does.
  virtual std::shared_ptr<const TQVXKTContentCandidates> Begin(const TQVXKTContentKey& Key) = 0;
};

}  // namespace qvx
