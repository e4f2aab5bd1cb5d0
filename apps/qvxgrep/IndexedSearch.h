// qvxgrep --index FILE: the file search through a TQVXFileIndex
// (qvx/index/FileIndex.h).
//
// Before the search, the index is brought up to date (Refresh) for the
// directories among the PATHs, with the search's own masks and filters,
// and created when the file is missing; with --progress how far that has
// come shows on standard error. --index-refresh-only stops there (status
// 0); --no-index-refresh skips it and searches through the index as it
// stands; --index-rebuild empties the index first (replacing a damaged
// file). The search then runs as without an index (FileSearch.h), the
// index telling it which files it need not open: the output and status are
// the same as without one. An index that cannot be made, read or written
// (a foreign, newer or damaged file, a read-only or full disk, another
// process holding it past the busy timeout) is a message and status 2.
#pragma once

#include <qvx/filesearch/FileGrep.h>

#include "FileSearch.h"
#include "Options.h"

namespace qvxgrep {

// SearchFiles (FileSearch.h) through O's index, or without one when O has
// none; answers the exit status.
int SearchWithIndex(const GrepOptions& O, qvx::TQVXSearchFileGrep& Search, const ReportSettings& Report,
                    const OutputStreams& Streams, const BuilderStep& OpenBuilder);

}  // namespace qvxgrep
