// What is judged from a path (WalkReach.h) against the walk itself: over
// generated trees, the (path, mask) pairs the walk examines are exactly
// those QVXKTWalkExaminations gives over every file of the tree, in the
// order QVXKTWalkOrderBefore puts them.
#include "FileSearchFixture.h"
#include "GeneratedTree.h"

#include <qvx/engine/Qvxstrsupp.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

using namespace qvx;
using qvx::testing::TTempTree;
using V = std::vector<std::string>;

namespace {

// Records the path of every examined entry that is no real directory (the
// walk examines directories a mask selects too; no prefilter names them).
class TExaminedSink : public TQVXKTWalkSink {
public:
  V Examined;
  bool Cancelled() override { return false; }
  void ProcessMessages() override {}
  void DirChange(const std::string& Dir) override { FDir = Dir; }
  void FileChange(const std::string& Name) override {
    struct stat St {};
    const std::string Path = FDir + Name;
    if (::lstat(Path.c_str(), &St) != 0 || !S_ISDIR(St.st_mode)) Examined.push_back(Path);
  }
  TQVXKTCheckDates CheckDates() override { return {}; }
  TQVXKTResults ResultValues() override { return {srsDir, srsFilename}; }
  bool ContentTest(const std::string&, const TSearchRec&, int, TQVXKTContentMemo*) override { return false; }
  void DirError(const std::string&, int) override {}
  void IgnoreProblems(const std::vector<TQVXKTIgnoreProblem>&) override {}
  void Found(TQVXKTFileRecord&, const std::string&) override {}

private:
  std::string FDir;
};

// The examinations of one walk of Dir, judged from Paths.
V Judged(const std::string& Dir, const V& Paths, const TQVXKTWalkSettings& S) {
  struct TPair {
    std::string Rel;
    size_t Mask;
  };
  std::vector<TPair> Pairs;
  const std::string Root = QVXKTSlashAdd(Dir);
  for (const std::string& P : Paths)
    for (const size_t M : QVXKTWalkExaminations(Dir, P, S)) Pairs.push_back({P.substr(Root.size()), M});
  std::sort(Pairs.begin(), Pairs.end(),
            [](const TPair& A, const TPair& B) { return QVXKTWalkOrderBefore(A.Rel, A.Mask, B.Rel, B.Mask); });
  V Out;
  for (const TPair& P : Pairs) Out.push_back(Root + P.Rel);
  return Out;
}

struct TCase {
  const char* Masks;
  const char* Exclude;
  const char* ExcludeDirs;
  bool SkipHidden;
  int32_t MaxDepth;
  bool Recurse;
};

const TCase kCases[] = {
    {"*", "", "", false, -1, true},
    {"*.txt;*;*.txt", "", "", false, -1, true},  // overlapping and repeated
    {"a*;*.md;;d/x", "", "", true, -1, true},    // hidden names; an empty mask and one with "/"
    {"*", "*.md;a", "", false, -1, true},        // exclusions, of files and of directories alike
    {"*.txt;?", "", "sub;.git;d*", false, -1, true},
    {"*", "", "", false, 0, true},
    {"*;*.txt", "", "", false, 1, true},
    {"*", "", "", true, 2, true},
    {"*.TXT;*", "", "", false, -1, false},
    {"*", "*.txt", "Sub2", true, 3, true},
    {"sub/**;*.md;**/deep/*", "", "", false, -1, true},       // path globs, by the path below
    {"*", "sub/**;*/a*;x/", "", false, -1, true},             // and leaving paths out
    {"sub/deep/*;sub/*.txt;/*.md", "", "", false, -1, true},  // path globs alone: other directories not walked
};

// How each Dirs entry is spelt, and how a file of the tree at relative
// path R is spelt from it: Spelling + R.
struct TDirForm {
  std::string Dir;
  std::string Spelling;
};

}  // namespace

TEST(WalkReach, JudgedFromPathsAsTheWalkExamines) {
  TTempTree T;
  testing_support::GenerateTree(T, 7);
  for (unsigned Seed = 11; Seed < 14; ++Seed) {
    TTempTree More;
    testing_support::GenerateTree(More, Seed);
    std::filesystem::copy(More.Root(), T.Path("more" + std::to_string(Seed)),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  }
  const V Files = testing_support::TreeFiles(T);
  const std::string Was = std::filesystem::current_path().string();
  struct TBack {
    std::string Was;
    ~TBack() { std::filesystem::current_path(Was); }
  } Back{Was};
  std::filesystem::current_path(T.Root());
  const std::vector<std::vector<TDirForm>> DirLists = {
      {{".", "./"}},
      {{"./", "./"}},
      {{"sub", ""}},
      {{"./sub/deep", "./"}},
      {{T.Root(), T.Root() + "/"}},
      {{T.Root() + "/sub/", T.Root() + "/"}},
      {{"sub", ""}, {".", "./"}, {"more11/", ""}, {"sub", ""}},
  };
  for (const TCase& C : kCases) {
    TQVXKTWalkSettings S;
    S.Masks = QVXKTSplitMasks(C.Masks);
    S.Exclusions.Masks = QVXKTSplitExcludeMasks(C.Exclude);
    S.Exclusions.DirMasks = QVXKTSplitExcludeMasks(C.ExcludeDirs);
    S.Exclusions.SkipHidden = C.SkipHidden;
    S.MaxDepth = C.MaxDepth;
    S.RecurseSubDirs = C.Recurse;
    for (const std::vector<TDirForm>& Dirs : DirLists) {
      TExaminedSink Sink;
      TQVXKTFileRecord Rec;
      V Expected;
      for (const TDirForm& D : Dirs) {
        QVXKTWalkDirectory(D.Dir, S, Sink, Rec);
        V Paths;
        for (const std::string& F : Files) Paths.push_back(D.Spelling + F);
        // And one file spelt every other way, which no walk of D reaches.
        for (const char* Other : {"", "./", "/"})
          Paths.push_back((*Other == '/' ? T.Root() + "/" : std::string(Other)) + "sub/deep/a.txt");
        std::sort(Paths.begin(), Paths.end());
        Paths.erase(std::unique(Paths.begin(), Paths.end()), Paths.end());
        const V One = Judged(D.Dir, Paths, S);
        Expected.insert(Expected.end(), One.begin(), One.end());
      }
      size_t First = 0;
      while (First < Sink.Examined.size() && First < Expected.size() && Sink.Examined[First] == Expected[First])
        ++First;
      EXPECT_EQ(Sink.Examined, Expected) << "first apart at " << First << ": "
                                         << (First < Sink.Examined.size() ? Sink.Examined[First] : "(end)") << " / "
                                         << (First < Expected.size() ? Expected[First] : "(end)") << "; masks "
                                         << C.Masks << " exclude " << C.Exclude << " dirs " << C.ExcludeDirs
                                         << " depth " << C.MaxDepth << " from " << Dirs[0].Dir;
    }
  }
}
