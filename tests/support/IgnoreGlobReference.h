// The glob of the ignore rules (IgnoreRules.h) written plainly, as git's
// gitignore documentation defines it: the pattern's text is read byte by
// byte as the text is, with backtracking at each star.
//
// Nothing in the library runs it; the tests check the compiled matcher of
// TQVXKTIgnoreRules against it. Its time grows exponentially with the stars
// of some patterns: keep it to short ones.
#pragma once

#include <string_view>

namespace qvx {

// Whether Pattern (the pattern of a rule anchored by "/": matched against
// the whole "/"-separated Text) matches Text. False for a pattern that
// cannot be a rule (an unclosed "[", an unknown class name, a lone "\" at
// the end), which matches nothing.
bool QVXKTIgnoreGlobReference(std::string_view Pattern, std::string_view Text);

}  // namespace qvx
