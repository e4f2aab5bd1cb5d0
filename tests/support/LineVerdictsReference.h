// The plain form of QVXKTLineVerdicts (engine/LineVerdicts.h): the text
// split at its line feeds, and each line searched alone through
// TQVXRefine's own stream search, which compiles Template with the refine's
// options. Answers, per line from the first, whether the line holds.
#pragma once

#include <string>
#include <vector>

#include <qvx/engine/QVXRefineUnit.h>

namespace qvx {

std::vector<bool> ReferenceLineVerdicts(TQVXRefine& Refine, const std::string& Text);

}  // namespace qvx
