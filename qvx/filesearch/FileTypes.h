// The table of common file types a search can be limited to, each a name
// and the masks of the files it stands for ("py": *.py, *.pyi), as rg
// names them where rg has the type.
//
// A type's masks are plain name masks or globs of MaskGlob.h, matched as
// FileMasks are (letters in either case), so a type is no more than a
// list of masks an application adds to FileMasks (to search only such
// files) or to ExcludeMasks (to leave them out). Because masks ignore
// case, no type lists a mask that differs from another type's only in
// case ("*.C" for C++ would find every C file).
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvx {

struct TQVXKTFileType {
  std::string Name;
  std::vector<std::string> Masks;
};

// Every type, in the order of their names.
const std::vector<TQVXKTFileType>& QVXKTFileTypes();

// The type called Name (exactly, in its case); nullptr when there is none.
const TQVXKTFileType* QVXKTFindFileType(std::string_view Name);

}  // namespace qvx
