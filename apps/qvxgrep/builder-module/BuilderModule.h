// The C++ side of the builder module, for programs that link the module's
// code instead of loading it (the tests of the dialog's OK and Cancel paths):
// a hook that sees the form before it is shown, as OnDlgCustomize does for a
// component. Nothing here crosses the module's C interface.
#pragma once

#include <functional>

#include "BuilderModuleAbi.h"

namespace qvx {
class TQVXRVEForm;
}

namespace qvxgrep_builder {

// Runs on every form qvxgrep_builder_run opens, before it is shown; an
// empty function removes the hook.
void SetFormHook(std::function<void(qvx::TQVXRVEForm*)> Hook);

}  // namespace qvxgrep_builder
