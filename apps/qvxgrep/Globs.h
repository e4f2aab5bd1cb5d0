// qvxgrep's -g GLOB: the glob syntax people type, turned into the search's
// file masks, which know only * (any run of characters) and ? (one), match
// letters in either case and are tried one after the other.
//
// - {a,b} alternatives (nested or several in one glob) become one mask per
//   combination: *.{c,h} is *.c and *.h.
// - [...] classes of characters and ranges become one mask per character:
//   *.[ch] is *.c and *.h, [0-9]* ten masks. Masks that differ in letter
//   case only are one mask, since masks ignore case (two would find an entry
//   twice).
// - What cannot become masks is refused: a negated class ([!...], [^...]),
//   since a mask can only include names. An excluding glob (-g !GLOB) is
//   the caller's: it expands GLOB into the masks of the names to leave
//   out (ExcludeMasks).
// - What looks wrong but is taken as written gets a warning: a ',' outside
//   braces (masks are separated by ';', not ','), and an unbalanced '[' or
//   '{', which then stands for itself.
#pragma once

#include <string>
#include <vector>

namespace qvxgrep {

struct GlobExpansion {
  std::vector<std::string> Masks;
  std::vector<std::string> Warnings;  // each a sentence naming the glob
  std::string Error;                  // set when the glob is refused
};

// One glob (one item of a ';'-separated list).
GlobExpansion ExpandGlob(const std::string& Glob);

}  // namespace qvxgrep
