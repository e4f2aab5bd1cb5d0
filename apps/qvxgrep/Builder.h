// qvxgrep --builder: the visual builder as the first step of a search.
//
// The builder lives in qvx::builder, on Qt, which qvxgrep does not link: it
// loads the module qvxgrep-builder (builder-module/) the first time it is
// asked to, and talks to it through the module's C interface. A qvxgrep
// without the module, or without Qt on the machine, says why --builder
// cannot run; everything else works as before.
#pragma once

#include <string>
#include <vector>

#include <qvx/filesearch/FileGrep.h>

#include "BuilderModuleAbi.h"
#include "FileSearch.h"
#include "TextSearch.h"

namespace qvxgrep {

// The module's entry points, however they were reached.
struct BuilderEntry {
  QvxgrepBuilderRunFn Run = nullptr;
  QvxgrepBuilderReleaseFn Release = nullptr;
};

// Where the module is looked for, in order: QVXGREP_BUILDER_MODULE when it
// is set (and then nothing else), else the installed place relative to the
// running program, then the program's own folder (the build tree).
std::vector<std::string> BuilderModuleCandidates();

// Loads the module once per process and keeps it; raises an exception with
// a message for the user that names why it cannot be loaded (a build
// without Qt, no module found, Qt missing, a module of another version).
const BuilderEntry& LoadBuilder();

// Opens the builder on the search's expression and match options; true on
// OK, after which the component holds what the user confirmed. Raises an
// exception with a message for the user when the module cannot be loaded
// or no window can be opened (no display).
bool OpenBuilder(qvx::TQVXSearchFileGrep& Search);
// The same through the given entry points.
bool OpenBuilderWith(const BuilderEntry& Entry, qvx::TQVXSearchFileGrep& Search);

// The same for the text modes: the builder (Open) on Settings, which on OK
// receive the confirmed expression and options.
bool EditInBuilder(MatchSettings& Settings, const BuilderStep& Open = OpenBuilder);

}  // namespace qvxgrep
