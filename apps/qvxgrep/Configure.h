// From the command line to the file search component: the one place where
// qvxgrep's options become settings of a TQVXSearchFileGrep.
//
// A search's settings may also come from elsewhere first (a stored search
// read back); the command line then goes over them, and only the options
// actually given there take effect. Everything else qvxgrep does with the
// component (its events, how it is run, how results are printed) is wiring,
// kept out of here in FileSearch.h, so that the component as configured
// here is exactly the user's search and can be stored as it is.
#pragma once

#include <qvx/filesearch/FileGrep.h>
#include <qvx/filesearch/FileSearchTypes.h>

#include "Options.h"

namespace qvxgrep {

// Applies the options to Search.
//
// OnlyGiven false: every setting is made, an option not given giving its
// default: the EXPRESSION, Dirs (the PATH operands joined with ';', or "."),
// FileMasks, ExcludeMasks, ExcludeDirMasks, RecurseSubDirs, MaxDepth,
// IgnoreFiles, SkipHidden, SkipBinaryFiles (qvxgrep's defaults: ignore
// files honoured, binary files skipped, hidden ones searched, which differ
// from the component's), MinSize, MaxSize, Attributes ([fmAnyfile]
// without --attr), CheckDates (exactly the bounds given) with the six
// bounds, SearchOptions (MatchCase, WholeWordsOnly, NearestLength),
// ThreadedSearch (--threaded) and ResultValues (ResultsFor below).
//
// OnlyGiven true: only what the command line gave changes: the EXPRESSION
// (the caller keeps the stored one when none was given), Dirs only when
// PATH operands were given, each option only when WasGiven says so (either
// option of a pair, -s or -i, --recurse or --no-recurse, a flag or its
// --no- form; FileMasks only for a -g that includes, ExcludeMasks for a
// -g !GLOB, ExcludeDirMasks for --exclude-dir or -g !GLOB/). A stored
// search written before these settings existed has the component's
// defaults for them: nothing excluded or ignored, binary files searched. A date bound given joins CheckDates; the bounds already in
// force stay. A stored ThreadedSearch (true by default) stays as it was
// without --threaded or --no-threaded.
//
// The expression goes to the component's inner refine unchecked: the
// component's own SearchString setter refuses a malformed expression and
// keeps the old one, where the builder should still be able to mend it.
// Whoever searches compiles it first and reports the parser's message
// (FileSearch.h does).
void ConfigureSearch(const GrepOptions& O, qvx::TQVXSearchFileGrep& Search, bool OnlyGiven);

// The record fields a search must fill for the options' output: those of
// the fields ReportFor (ReportSettings.h) prints, the path's among them.
qvx::TQVXKTResults ResultsFor(const GrepOptions& O);

}  // namespace qvxgrep
