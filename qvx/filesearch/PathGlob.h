// Path globs: masks that hold "/", matched against an entry's path below
// the directory the walk started from rather than against its name alone
// ("src/**/*.c", "docs/*.md", "vendor/**"), as rg matches its globs.
//
// A path glob is read and matched by the ignore files' glob
// (IgnoreRules.h), so that "**" means one thing wherever the search meets
// it: "*" and "?" never match "/", "**/" matches any run of directories
// (none too), a trailing "**" everything below, "[...]" a class. A glob
// with a "/" before its end is anchored at the walked directory ("/x" as
// well); one whose only "/" ends it ("build/") matches a directory of
// that name at any depth. Unlike name masks, path globs match letters in
// their case, as git's and rg's globs do.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <string>

namespace qvx {

// Whether Mask is a path glob: it holds "/".
bool QVXKTIsPathGlob(const std::string& Mask);

// Whether path glob Glob matches RelPath ("/"-separated, no leading or
// trailing "/"); IsDir: RelPath is a directory. Each glob is compiled once
// per thread.
bool QVXKTMatchesPathGlob(const std::string& Glob, const std::string& RelPath, bool IsDir);

}  // namespace qvx
