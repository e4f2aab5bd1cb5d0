// The ignore rules (filesearch/IgnoreRules.h) against their contract and
// against the plain glob (tests/support/IgnoreGlobReference.h).
//
// Input: one byte of options (bit 0: the path is a directory; bit 1: glob
// mode), a part up to a NUL, and the rest as a path (cut to 96 bytes).
//
// Promised, for any ignore file (the part, cut to 4 KiB): reading and
// matching end, each problem names a line of the file (or none) and says
// why, and a verdict is one of the three. In glob mode the part is one
// pattern (cut to 16 bytes with at most 4 '*', the reference being
// exponential in them; a pattern holding a line end, or ending in a blank
// or '/', which a rule's line would change, is left alone): the rule "/"
// followed by it ignores the path exactly when the plain glob matches it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <qvx/filesearch/IgnoreRules.h>

#include "FuzzSupport.h"
#include "support/IgnoreGlobReference.h"

using namespace qvx;
using qvx::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qvx::fuzz::TInput In(Data, Size);
  const uint8_t Options = In.Byte();
  const bool IsDir = (Options & 1) != 0;
  std::string Part = In.Part('\0');
  std::string Path = In.Rest().substr(0, 96);

  if ((Options & 2) == 0) {
    Part.resize(std::min<size_t>(Part.size(), 4096));
    std::vector<TQVXKTIgnoreProblem> Problems;
    const TQVXKTIgnoreRules Rules = TQVXKTIgnoreRules::Parse(Part, "f/.gitignore", Problems);
    const int Lines = static_cast<int>(std::count(Part.begin(), Part.end(), '\n')) + 1;
    for (const TQVXKTIgnoreProblem& P : Problems) {
      Require(P.Line >= 0 && P.Line <= Lines, "a problem names a line the file does not have");
      Require(!P.Reason.empty(), "a problem says why");
      Require(P.Path == "f/.gitignore", "a problem names its file");
    }
    const TQVXKTIgnoreVerdict V = Rules.Match(Path, IsDir);
    Require(V == TQVXKTIgnoreVerdict::None || V == TQVXKTIgnoreVerdict::Ignored || V == TQVXKTIgnoreVerdict::Included,
            "a verdict is one of the three");
    if (Rules.Empty()) Require(V == TQVXKTIgnoreVerdict::None, "no rule, no verdict");
    return 0;
  }

  std::string Pattern = Part.substr(0, 16);
  if (std::count(Pattern.begin(), Pattern.end(), '*') > 4 || Pattern.empty() ||
      Pattern.find_first_of("\n\r") != std::string::npos || Pattern.back() == ' ' || Pattern.back() == '/')
    return 0;
  std::vector<TQVXKTIgnoreProblem> Problems;
  const TQVXKTIgnoreRules Rules = TQVXKTIgnoreRules::Parse("/" + Pattern, "f/.gitignore", Problems);
  const bool Ignored = Rules.Match(Path, false) == TQVXKTIgnoreVerdict::Ignored;
  Require(Ignored == QVXKTIgnoreGlobReference(Pattern, Path),
          "the rule /" + Pattern + " and the plain glob disagree on " + Path);
  return 0;
}
