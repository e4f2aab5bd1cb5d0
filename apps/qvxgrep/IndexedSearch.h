// qvxgrep --index FILE (or --indexed: the index at its default place,
// TQVXFileIndex::DefaultFileName, for the one directory searched): the
// file search through a TQVXFileIndex (qvx/index/FileIndex.h).
//
// The search goes through the index as it stands (created when the file is
// missing) while the index notes what the search's walk saw; after it, the
// index is brought up to date from that note for the directories among the
// PATHs (RefreshFromRecord), so the tree is walked once. A search cut short
// (-q, a failed write) is followed by a refresh of its own walk instead, and
// one interrupted by Ctrl-C by none. With --progress how far the refresh
// has come shows on standard error. --index-refresh-only only refreshes
// (status 0); --no-index-refresh searches through the index as it stands
// and leaves it so (and needs one to exist); --index-rebuild empties the
// index first (replacing a damaged file, refusing one that is no index).
// An index that cannot be written is searched through as it stands (or,
// where none can be made, not at all), with one warning and the search's
// own status, whether that shows before the search or in the update
// after it; one another process holds past the busy timeout when it is
// updated after the search is a message and status 2 after the output.
// The search then runs as without an index (FileSearch.h), the index
// telling it which files it need not open: the output and status are the
// same as without one. An index that cannot be made or read (a foreign,
// newer or damaged file, another process holding it past the busy
// timeout) is a message and status 2. One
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
