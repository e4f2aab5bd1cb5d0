// What the descendants of TQVXSearchBaseDlgComponent need to publish the
// properties it declares: the member names of TQVXKTDialogOptions, as a
// stored form spells them.
#pragma once

#include <string>
#include <vector>

namespace qvx {

// By ordinal: vboShowEvaluateButton ... vboSimpleInterface.
const std::vector<std::string>& QVXKTDialogOptionNames();

}  // namespace qvx
