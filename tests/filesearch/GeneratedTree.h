// A small random tree for the tests that compare the walk with what is
// judged from paths (WalkReach.h, a prefilter's known files): names that
// masks overlap on, hidden names, dotted directory names, a few levels,
// and the odd link (to a file, to a directory above, dangling).
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/TempTree.h"

namespace qvx::testing_support {

// Every entry of the tree that is no real directory (a link to one
// included), by its path relative to the root, in no particular order.
inline std::vector<std::string> TreeFiles(const qvx::testing::TTempTree& T) {
  std::vector<std::string> Files;
  const std::string Root = T.Root() + "/";
  // Not std::filesystem::relative: it resolves links.
  for (auto It = std::filesystem::recursive_directory_iterator(T.Root());
       It != std::filesystem::recursive_directory_iterator(); ++It)
    if (!It->is_directory() || It->is_symlink()) Files.push_back(It->path().string().substr(Root.size()));
  return Files;
}

// Fills T with a tree made from Seed; the words of the files' content are
// "cat", "dog" and "bird", now and then none.
inline void GenerateTree(const qvx::testing::TTempTree& T, unsigned Seed) {
  const std::vector<std::string> Files = {"a.txt",    "b.TXT", "c.md", ".hidden", ".h.txt", "readme",
                                          "x.tar.gz", "n1",    "a",    "z.md",    "q.txt",  "B.txt"};
  const std::vector<std::string> Dirs = {"sub", "Sub2", "d.txt", ".git", "deep", "a"};
  const std::vector<std::string> Words = {"cat", "dog", "bird", "fish"};
  std::mt19937 Rng(Seed);
  auto Fill = [&](auto& Self, const std::string& Rel, int Depth) -> void {
    T.Dir(Rel);
    const std::string Prefix = Rel.empty() ? "" : Rel + "/";
    for (int I = static_cast<int>(Rng() % 7); I >= 0; --I) {
      const std::string P = Prefix + Files[Rng() % Files.size()];
      if (std::filesystem::exists(T.Path(P))) continue;
      std::string Content;
      for (int W = static_cast<int>(Rng() % 4); W > 0; --W) Content += Words[Rng() % 4] + "\n";
      T.File(P, Content);
    }
    switch (Rng() % 6) {
      case 0: T.Link("..", Prefix + "up"); break;
      case 1: T.Link("nowhere", Prefix + "gone.txt"); break;
      case 2: T.Link("../a.txt", Prefix + "l.txt"); break;
      default: break;
    }
    if (Depth >= 3) return;
    for (int I = static_cast<int>(Rng() % 3); I > 0; --I) {
      const std::string D = Prefix + Dirs[Rng() % Dirs.size()];
      if (!std::filesystem::exists(T.Path(D))) Self(Self, D, Depth + 1);
    }
  };
  Fill(Fill, "", 0);
  // Always something two levels down, so that depths and exclusions bite.
  T.File("sub/deep/a.txt", "cat\n");
  T.File("sub/.h/q.txt", "dog\n");
}

}  // namespace qvx::testing_support
