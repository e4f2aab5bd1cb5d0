// The glob syntax of the file search's masks (FileMasks, ExcludeMasks,
// ExcludeDirMasks), on the plain masks the walk matches names with, which
// know only * (any run of characters) and ? (one), match letters in either
// case and are tried one after the other (MatchesFileMask,
// DirectoryEnumeration.h).
//
// A mask is expanded into plain masks when a search splits its list
// (QVXKTSplitMasks, FileFilters.h), so that the walk, the walk ahead and
// the exclusions all match through the one plain matcher, and in the order
// the plain masks come: a glob's alternatives are tried one after the other,
// as masks written out one by one would be.
//
// - {a,b} alternatives (nested or several in one glob) become one mask per
//   combination: *.{c,h} is *.c and *.h.
// - [...] classes of characters and ranges become one mask per character:
//   *.[ch] is *.c and *.h, [0-9]* ten masks. Masks that differ in letter
//   case only are one mask, since masks ignore case (two would find an entry
//   twice). A '*' or '?' in a class (or in a range's bytes) is the
//   wildcard: a plain mask has no way to name that character itself.
// - What cannot become masks is refused: a negated class ([!...], [^...]),
//   since a mask can only include names (names are left out with
//   ExcludeMasks).
// - What looks wrong but is taken as written gets a warning: a ',' outside
//   braces (masks are separated by ';', not ','), and an unbalanced '[' or
//   '{', which then stands for itself, as it did before masks knew globs.
//
// A glob stands for at most QVXKTMaxMasks plain masks: more is refused, and
// so is one whose expansion would take longer than any such glob needs.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qvx {

// A search's mask list has room for this many plain masks, empty ones
// included, counted after the globs are expanded (QVXKTSplitMasks,
// FileFilters.h); one glob may stand for no more.
constexpr size_t QVXKTMaxMasks = 100;

struct TQVXKTMaskGlob {
  std::vector<std::string> Masks;     // the plain masks, in the order they are tried
  std::vector<std::string> Warnings;  // each a sentence naming the glob
  std::string Error;                  // set when the glob is refused (Masks is then empty)
  bool NegatedClass = false;          // refused for a negated class, which an exclusion can say
};

// One glob (one item of a ";"-separated list).
TQVXKTMaskGlob QVXKTExpandMaskGlob(const std::string& Glob);

}  // namespace qvx
