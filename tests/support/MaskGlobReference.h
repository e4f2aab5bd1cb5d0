// Whether a name matches a file-search mask glob, written plainly from the
// glob's rules (MaskGlob.h) instead of through the plain masks the library
// expands a glob into: backtracking over the glob itself, a class matched
// as a set of bytes (a '*' or '?' among them the wildcard, since a plain
// mask cannot name that character), each alternative of a brace tried in its place, letters
// compared in either case.
//
// Nothing in the library runs it; the tests check the library's expansion,
// matched by the walk's own matcher (MatchesFileMask), against it on
// generated names and globs. It knows neither the walk's ".*" rule for a
// mask's end nor refused globs (negated classes): the tests generate
// neither. Its time is exponential in the number of * and braces: keep to
// short globs.
#pragma once

#include <string>

namespace qvx {

bool QVXKTMaskGlobReferenceMatch(const std::string& Name, const std::string& Glob);

}  // namespace qvx
