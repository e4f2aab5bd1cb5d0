#include <qvx/filesearch/WalkReach.h>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/FileFilters.h>

namespace qvx {

std::vector<size_t> QVXKTWalkExaminations(const std::string& Dir, std::string_view Path, const TQVXKTWalkSettings& S) {
  std::vector<size_t> Masks;
  const std::string Root = QVXKTSlashAdd(Dir);
  if (Path.size() <= Root.size() || Path.compare(0, Root.size(), Root) != 0) return Masks;
  std::string_view Rest = Path.substr(Root.size());
  // Each directory on the way: entered from the one above it, not passed
  // over by name, and a real directory (the walk enters no other).
  int32_t Depth = 0;
  const bool ByPath = QVXKTHasPathMask(S.Exclusions.Masks);
  std::string RelDir;  // below Dir, with a trailing "/"
  for (size_t Slash; (Slash = Rest.find('/')) != std::string_view::npos; Rest.remove_prefix(Slash + 1)) {
    const std::string Name(Rest.substr(0, Slash));
    if (Name.empty() || Name == "." || Name == "..") return Masks;
    if (!S.RecurseSubDirs || !QVXKTEntersSubdirectoriesAt(Depth, S.MaxDepth)) return Masks;
    if (QVXKTPassedOverByName(Name, S.Exclusions) || QVXKTPassedOverDirectory(Name, S.Exclusions)) return Masks;
    if (ByPath && QVXKTPassedOverByPath(RelDir + Name, true, S.Exclusions)) return Masks;
    RelDir += Name + "/";
    if (!QVXKTMasksReachBelow(S.Masks, RelDir)) return Masks;
    ++Depth;
  }
  const std::string Name(Rest);
  if (Name.empty() || Name == "." || Name == "..") return Masks;
  if (!QVXKTExaminesEntriesAt(Depth, S.MaxDepth) || QVXKTPassedOverByName(Name, S.Exclusions)) return Masks;
  if (ByPath && QVXKTPassedOverByPath(RelDir + Name, false, S.Exclusions)) return Masks;
  for (size_t M = 0; M < S.Masks.size(); ++M) {
    const std::string& Mask = S.Masks[M];
    if (Mask.empty()) continue;
    if (QVXKTMaskSelects(Mask, RelDir, Name, [] { return false; })) Masks.push_back(M);
  }
  return Masks;
}

bool QVXKTWalkOrderBefore(std::string_view A, size_t MaskA, std::string_view B, size_t MaskB) {
  for (;;) {
    const size_t SlashA = A.find('/'), SlashB = B.find('/');
    const bool FileA = SlashA == std::string_view::npos, FileB = SlashB == std::string_view::npos;
    const std::string_view NameA = A.substr(0, SlashA), NameB = B.substr(0, SlashB);
    // In one directory its files come before its subdirectories.
    if (FileA != FileB) return FileA;
    if (FileA) {
      if (MaskA != MaskB) return MaskA < MaskB;
      return NameA < NameB;
    }
    // Names in a path are never "." or "..": the listing's order is the
    // bytes'.
    if (NameA != NameB) return NameA < NameB;
    A.remove_prefix(SlashA + 1);
    B.remove_prefix(SlashB + 1);
  }
}

}  // namespace qvx
