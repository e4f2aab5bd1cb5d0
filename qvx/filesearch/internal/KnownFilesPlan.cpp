#include <qvx/filesearch/internal/KnownFilesPlan.h>

#include <algorithm>
#include <string_view>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/WalkReach.h>

namespace qvx {

TQVXKTKnownPlan QVXKTPlanKnownFiles(const std::vector<std::string>& Dirs, const TQVXKTKnownFiles& Known,
                                    const TQVXKTWalkSettings& Settings) {
  TQVXKTKnownPlan Plan;
  struct TPending {
    std::string_view Rel;  // below the walked directory
    size_t Mask;
    size_t File;
  };
  std::vector<TPending> Pending;
  std::vector<size_t> SlotOf(Known.Files.size());
  for (const std::string& Dir : Dirs) {
    const std::string Root = QVXKTSlashAdd(Dir);
    Pending.clear();
    Pending.reserve(Known.Files.size());
    for (size_t F = 0; F < Known.Files.size(); ++F) {
      const std::string& Path = Known.Files[F].Path;
      for (const size_t Mask : QVXKTWalkExaminations(Dir, Path, Settings))
        Pending.push_back({std::string_view(Path).substr(Root.size()), Mask, F});
    }
    // An index names its files mostly as its walk found them, with a few
    // more after them: the part in order already is only checked, and what
    // follows it sorted and merged in.
    auto Before = [](const TPending& A, const TPending& B) {
      return QVXKTWalkOrderBefore(A.Rel, A.Mask, B.Rel, B.Mask);
    };
    const auto Sorted = std::is_sorted_until(Pending.begin(), Pending.end(), Before);
    std::sort(Sorted, Pending.end(), Before);
    std::inplace_merge(Pending.begin(), Sorted, Pending.end(), Before);
    Plan.Slots.reserve(Plan.Slots.size() + Pending.size());
    Plan.Steps.reserve(Plan.Steps.size() + Pending.size());
    TQVXKTKnownPlan::TWalk Walk;
    Walk.First = Plan.Steps.size();
    // A file's first step makes its slot; its later ones (other masks) find it.
    constexpr size_t None = static_cast<size_t>(-1);
    for (const TPending& P : Pending) SlotOf[P.File] = None;
    for (const TPending& P : Pending) {
      if (SlotOf[P.File] == None) {
        const std::string& Path = Known.Files[P.File].Path;
        const size_t Slash = Path.rfind('/');
        SlotOf[P.File] = Plan.Slots.size();
        Plan.Slots.push_back({Path.substr(0, Slash + 1), Path.substr(Slash + 1), &Known.Files[P.File]});
      }
      Plan.Steps.push_back({SlotOf[P.File], P.Mask});
    }
    Walk.Last = Plan.Steps.size();
    Plan.Walks.push_back(Walk);
  }
  return Plan;
}

}  // namespace qvx
