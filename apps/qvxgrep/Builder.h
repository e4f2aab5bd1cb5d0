// qvxgrep --builder: the visual builder as the first step of a search.
//
// The builder lives in qvx::builder, on Qt. A qvxgrep built without it
// still parses --builder and says that this build cannot open it.
#pragma once

#include <qvx/filesearch/FileGrep.h>

#include "FileSearch.h"
#include "TextSearch.h"

namespace qvxgrep {

// Whether this build has the builder.
bool BuilderAvailable();

// Opens the builder on the search's expression and match options; true on
// OK, after which the component holds what the user confirmed. Raises an
// exception with a message for the user when no window can be opened (no
// display) or the build has no builder.
bool OpenBuilder(qvx::TQVXSearchFileGrep& Search);

// The same for the text modes: the builder (Open) on Settings, which on OK
// receive the confirmed expression and options.
bool EditInBuilder(MatchSettings& Settings, const BuilderStep& Open = OpenBuilder);

}  // namespace qvxgrep
