// Where a found file's hits lie, for --json: each counted hit (MatchingLines.h)
// with its term, its 1-based line (lines end at a line feed) and byte column,
// and its bytes as the file holds them, not as the search compared them.
#pragma once

#include <vector>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/platform/Stream.h>

#include "MatchingLines.h"
#include "Printer.h"

namespace qvxgrep {

// Reads Stream once from its start. Hits are sorted by offset and name
// their terms in Detail; a hit that runs past the end of the stream keeps
// the bytes there are. Raises what the stream raises on a read error.
std::vector<EntryHit> LocateHits(qvx::TStream& Stream, const std::vector<Hit>& Hits,
                                 const qvx::TQVXRefineDetail& Detail);

}  // namespace qvxgrep
