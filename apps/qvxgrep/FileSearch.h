// qvxgrep's file search: runs a configured TQVXSearchFileGrep (Configure.h)
// and turns what it reports into output, messages and an exit status.
//
// In this order, each step ending the run when it fails:
//
// 1. Dirs (the PATHs) must hold no empty entry, which the component would
//    take for "/": otherwise ": No such file or directory" (what the system
//    says of an empty path) and status 2, before anything is searched.
// 2. With a builder step (--builder): the builder opens on the expression
//    and options; Cancel gives status 1 without searching, no display
//    status 2 with the builder's message.
// 3. The expression must compile; otherwise the parser's message line,
//    the expression with a caret where it failed (SyntaxReport.h), and
//    status 2.
// 4. The search, PATH by PATH in their order: a run of directories walked
//    by the component in its own mode (inside Execute, or with
//    ThreadedSearch started through the worker while this thread runs the
//    message loop until the search is over), a regular file among them
//    examined by the component itself, whatever the masks; "-" standard
//    input and a file that is no regular one (a pipe) copied once and
//    handed to the component (SearchStream, FileGrep.h); a PATH that
//    is not there reported as "qvxgrep: PATH: REASON" (status 2), the
//    others searched all the same. Each entry found is printed as
//    one whole line: on a terminal at once, elsewhere (a pipe, a file) in
//    blocks, as grep writes, and whatever is left when the search ends.
//    What the search reports through OnFileError gives "qvxgrep: PATH:
//    REASON" on standard error and the search goes on: a file the content
//    test cannot read, a directory that cannot be listed. Devices, FIFOs
//    and sockets met in a walk, which it never reads, are passed over in
//    silence, as grep -r does. An ignore file that cannot be read or holds
//    a line that is no rule gives "qvxgrep: warning: ignore file PATH:
//    REASON" once, and leaves the status alone, as rg does: its other
//    rules apply, and no file went unsearched for it. Ctrl-C cancels the search through the
//    component (Interrupt.h). With Quiet nothing is printed and the first
//    entry found ends the search; with Null each path ends in a NUL byte.
//    With Lines a file found is searched once more, with the hits' detail
//    (from the bytes its content test read where they are at hand, on the
//    content thread that tested it: FoundFileOutput.h), and its matching
//    lines are printed (LineFormat.h) in place of its path, in the order
//    found;
//    one found without a counted hit (through NOT alone, or by name with an
//    empty expression) prints its path. A file whose second reading fails
//    prints its path, and the reason goes to standard error (status 2).
//    With WithoutMatch (-L) the component searches for NOT (EXPRESSION)
//    and the paths of what it finds are printed. With PerLine the
//    component searches for the files that a line satisfying the
//    expression would make satisfy its NOT-free part (SomeLineExpression.h;
//    every file when there is none), and each one found is read again and
//    judged line by line (LineVerdicts.h): it
//    counts as found only when a line holds, and only such lines are
//    printed, counted or give hits; a file whose second reading fails is
//    then reported and not printed.
//
// Status: 130 after Ctrl-C; else 0 with Quiet when something was found;
// else 2 when something could not be read or written (even if entries were
// found); else 0 when something was found, 1 when nothing was.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qvx/filesearch/FileGrep.h>

#include "Options.h"
#include "ReportSettings.h"

namespace qvxgrep {

struct OutputStreams {
  std::FILE* Out = stdout;
  std::FILE* Err = stderr;
};

// Empty when the search's expression (SearchString) compiles, else the
// parser's first message line (ExpressionProblem, TextSearch.h).
std::string ExpressionProblem(qvx::TQVXSearchFileGrep& Search);

// Opens the builder on the search; true on OK (the component then holds
// the confirmed expression and options). Raises an exception whose message
// says why the builder cannot open.
using BuilderStep = std::function<bool(qvx::TQVXSearchFileGrep&)>;

// Steps 1 to 4 above on a configured component; OpenBuilder empty: no
// builder. Answers the exit status. The component's events, pump hook and
// found list are qvxgrep's while this runs.
int SearchFiles(qvx::TQVXSearchFileGrep& Search, const ReportSettings& Report, const OutputStreams& Streams,
                const BuilderStep& OpenBuilder = {});

}  // namespace qvxgrep
