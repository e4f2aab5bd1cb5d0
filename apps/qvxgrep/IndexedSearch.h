// qvxgrep --index FILE: the file search through a TQVXFileIndex
// (qvx/index/FileIndex.h).
//
// The search goes through the index as it stands (created when the file is
// missing) while the index notes what the search's walk saw; after it, the
// index is brought up to date from that note for the directories among the
// PATHs (RefreshFromRecord), so the tree is walked once. A search cut short
// (-q, a failed write) is followed by a refresh of its own walk instead, and
// one interrupted by Ctrl-C by none. With --progress how far the refresh
// has come shows on standard error. --index-refresh-only only refreshes
// (status 0); --no-index-refresh searches through the index as it stands
// and leaves it so; --index-rebuild empties the index first (replacing a
// damaged file). An index that cannot be written is refused before the
// search; one another process holds past the busy timeout when it is
// refreshed after the search is a message and status 2 after the output. The search then runs as without an index (FileSearch.h), the
// index telling it which files it need not open: the output and status are
// the same as without one. An index that cannot be made, read or written
// (a foreign, newer or damaged file, a read-only or full disk, another
// process holding it past the busy timeout) is a message and status 2. One
// made by an older version is made anew, with one line on standard error
// saying so, and the search goes on. --index-watch sets the index's Watch
// (FileIndex.h): its refreshes have Watchman watch the tree, and a search
// through an index that recorded Watchman's clock need not walk; with
// --progress each time it must walk after all says why.
#pragma once

#include <qvx/filesearch/FileGrep.h>

#include "FileSearch.h"
#include "Options.h"

namespace qvxgrep {

// SearchFiles (FileSearch.h) through O's index, or without one when O has
// none; answers the exit status.
int SearchWithIndex(const GrepOptions& O, qvx::TQVXSearchFileGrep& Search, const ReportSettings& Report,
                    const OutputStreams& Streams, const BuilderStep& OpenBuilder);

// The whole file mode for a command line: a new component, ConfigureSearch
// with every option (Configure.h), SearchWithIndex.
int RunFileSearch(const GrepOptions& O, const OutputStreams& Streams, const BuilderStep& OpenBuilder = {});

}  // namespace qvxgrep
