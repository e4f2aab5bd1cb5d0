// What the ignore scopes cost a walk, against what listing the tree costs:
// the linux-source tree of the bench cache (QVX_BENCH_TREE, by default
// ~/.cache/qvxsearch-bench/linux-source-6.1; see compare_tools.sh), about
// 80,000 entries and 300 .gitignore files.
//
// - ListTree: opendir/readdir over the whole tree (warm cache), names and
//   types: the least a walk does.
// - Scopes: the scope work alone over the same tree held in memory: the
//   root's scope, Enter for every directory (reading the tree's .gitignore
//   files, copied once into a scratch repository that mirrors the tree's
//   directories, without the two lines Debian adds to the top one to ignore
//   everything), Ignored for every entry, ignored directories pruned.
// The ratio Scopes / ListTree is what honouring ignore files adds to a walk
// that lists and does nothing else.
#include <qvx/filesearch/IgnoreScope.h>

#include "support/TempTree.h"

#include <benchmark/benchmark.h>
#include <dirent.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace qvx;

namespace {

std::string TreePath() {
  if (const char* Tree = std::getenv("QVX_BENCH_TREE")) return Tree;
  const char* Home = std::getenv("HOME");
  return std::string(Home ? Home : "") + "/.cache/qvxsearch-bench/linux-source-6.1";
}

struct TDir {
  std::vector<std::string> Names;
  std::vector<bool> IsDir;
  std::vector<std::unique_ptr<TDir>> Subdirs;  // one per directory name, in order
};

size_t ListInto(const std::string& Path, TDir* Into) {
  DIR* D = ::opendir(Path.c_str());
  if (D == nullptr) return 0;
  size_t Entries = 0;
  std::vector<std::string> Dirs;
  while (dirent* E = ::readdir(D)) {
    std::string Name = E->d_name;
    if (Name == "." || Name == "..") continue;
    ++Entries;
    bool IsDir = E->d_type == DT_DIR;
    if (Into) {
      Into->Names.push_back(Name);
      Into->IsDir.push_back(IsDir);
    }
    if (IsDir) Dirs.push_back(Name);
  }
  ::closedir(D);
  for (const std::string& Name : Dirs) {
    TDir* Sub = nullptr;
    if (Into) {
      Into->Subdirs.push_back(std::make_unique<TDir>());
      Sub = Into->Subdirs.back().get();
    }
    Entries += ListInto(Path + "/" + Name, Sub);
  }
  return Entries;
}

// A scratch repository holding the tree's .gitignore files at their places.
class TMirror {
public:
  explicit TMirror(const std::string& Tree) : FScratch("qvx_ignore_bench_") {
    FScratch.Dir(".git");
    std::error_code Ec;
    for (auto It = std::filesystem::recursive_directory_iterator(Tree, Ec);
         !Ec && It != std::filesystem::recursive_directory_iterator(); It.increment(Ec)) {
      if (It->path().filename() != ".gitignore") continue;
      std::string Rel = std::filesystem::relative(It->path(), Tree).string();
      std::ifstream In(It->path(), std::ios::binary);
      std::string Text;
      // Debian's package adds "/*" and "!/debian/" to the top file: everything would be ignored.
      for (std::string Line; std::getline(In, Line);)
        if (Rel != ".gitignore" || (Line != "/*" && Line != "!/debian/")) Text += Line + "\n";
      FScratch.File(Rel, Text);
      ++FFiles;
    }
  }
  const std::string& Root() const { return FScratch.Root(); }
  int Files() const { return FFiles; }

private:
  qvx::testing::TTempTree FScratch;
  int FFiles = 0;
};

size_t WalkScopes(const std::shared_ptr<const TQVXKTIgnoreScope>& Scope, const TDir& Dir,
                  std::vector<TQVXKTIgnoreProblem>& Problems) {
  size_t Visited = 0;
  for (size_t I = 0, Sub = 0; I < Dir.Names.size(); ++I) {
    const TDir* Child = Dir.IsDir[I] ? Dir.Subdirs[Sub++].get() : nullptr;
    if (Scope->Ignored(Dir.Names[I], Dir.IsDir[I])) continue;
    ++Visited;
    if (Child) Visited += WalkScopes(Scope->Enter(Scope, Dir.Names[I], Child->Names, Problems), *Child, Problems);
  }
  return Visited;
}

void ListTree(benchmark::State& State) {
  std::string Tree = TreePath();
  size_t Entries = 0;
  for (auto _ : State) benchmark::DoNotOptimize(Entries = ListInto(Tree, nullptr));
  if (Entries == 0) State.SkipWithError(("no tree at " + Tree).c_str());
  State.counters["entries"] = double(Entries);
  State.SetItemsProcessed(int64_t(State.iterations() * Entries));
}

void Scopes(benchmark::State& State) {
  std::string Tree = TreePath();
  TDir Root;
  size_t Entries = ListInto(Tree, &Root);
  if (Entries == 0) {
    State.SkipWithError(("no tree at " + Tree).c_str());
    return;
  }
  TMirror Mirror(Tree);
  size_t Visited = 0, Problems = 0;
  for (auto _ : State) {
    std::vector<TQVXKTIgnoreProblem> Found;
    Visited = WalkScopes(TQVXKTIgnoreScope::ForRoot(Mirror.Root(), Found), Root, Found);
    Problems = Found.size();
  }
  State.counters["entries"] = double(Entries);
  State.counters["visited"] = double(Visited);
  State.counters["ignore_files"] = Mirror.Files();
  State.counters["problems"] = double(Problems);
  State.SetItemsProcessed(int64_t(State.iterations() * Entries));
}

BENCHMARK(ListTree)->Unit(benchmark::kMillisecond);
BENCHMARK(Scopes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
