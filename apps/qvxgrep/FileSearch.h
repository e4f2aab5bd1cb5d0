// qvxgrep's file search: runs a configured TQVXSearchFileGrep (Configure.h)
// and turns what it reports into output, messages and an exit status.
//
// In this order, each step ending the run when it fails:
//
// 1. Every entry of the component's Dirs must be a directory; otherwise a
//    message for each that is not, and status 2, before anything is
//    searched (an empty entry would walk "/", a file would silently give
//    nothing).
// 2. With a builder step (--builder): the builder opens on the expression
//    and options; Cancel gives status 1 without searching, no display
//    status 2 with the builder's message.
// 3. The expression must compile; otherwise the parser's message line and
//    status 2.
// 4. The search, in the component's own mode: inside Execute, or with
//    ThreadedSearch started through the worker while this thread runs the
//    message loop until the search is over. Each entry found is printed as
//    one whole line: on a terminal at once, elsewhere (a pipe, a file) in
//    blocks, as grep writes, and whatever is left when the search ends. A file the content test cannot read gives "qvxgrep: PATH:
//    REASON" on standard error and the search goes on, as does a directory
//    that cannot be read (which the walk reports the same way);
//    devices, FIFOs and sockets, which the search never reads, are passed
//    over in silence, as grep -r does. Ctrl-C cancels the search through
//    the component (Interrupt.h).
//
// Status: 130 after Ctrl-C; else 2 when something could not be read or
// written (even if entries were found); else 0 when something was found,
// 1 when nothing was.
#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include <qvx/filesearch/FileGrep.h>

#include "Options.h"
#include "Printer.h"

namespace qvxgrep {

// What the output looks like; from the options that shape it.
struct ReportSettings {
  std::vector<EntryField> Fields;  // empty: the path (or, with Json, every field)
  bool Json = false;
  bool Progress = false;
};
ReportSettings ReportFor(const GrepOptions& O);

struct OutputStreams {
  std::FILE* Out = stdout;
  std::FILE* Err = stderr;
};

// Opens the builder on the search; true on OK (the component then holds
// the confirmed expression and options). Raises an exception whose message
// says why the builder cannot open.
using BuilderStep = std::function<bool(qvx::TQVXSearchFileGrep&)>;

// Steps 1 to 4 above on a configured component; OpenBuilder empty: no
// builder. Answers the exit status. The component's events, pump hook and
// found list are qvxgrep's while this runs.
int SearchFiles(qvx::TQVXSearchFileGrep& Search, const ReportSettings& Report, const OutputStreams& Streams,
                const BuilderStep& OpenBuilder = {});

// The whole file mode for a command line: a new component, ConfigureSearch
// with every option, SearchFiles.
int RunFileSearch(const GrepOptions& O, const OutputStreams& Streams, const BuilderStep& OpenBuilder = {});

}  // namespace qvxgrep
