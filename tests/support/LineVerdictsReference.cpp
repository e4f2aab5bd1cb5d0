/*
 * Searches each line of a text through its own stream. Empty lines get a verdict, but a final line
 * feed starts no new line: "a\n" gives one verdict, "" none.
 */
#include "support/LineVerdictsReference.h"

#include <qvx/platform/Stream.h>

namespace qvx {

std::vector<bool> ReferenceLineVerdicts(TQVXRefine& Refine, const std::string& Text) {
  std::vector<bool> Verdicts;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Text.substr(Start, End - Start);
    TReadOnlyMemoryStream Stream(Line.data(), static_cast<int64_t>(Line.size()));
    Verdicts.push_back(Refine.SearchTemplateInStream(Stream));
    Start = End + 1;
  }
  return Verdicts;
}

}  // namespace qvx
