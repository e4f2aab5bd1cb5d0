/*
 * Builds small temporary trees with ignore files in them and checks which names the resulting
 * scopes ignore. Each test writes its files first, then gets a starting scope from ForRoot and
 * enters directories from there. A scope answers for single names of its own directory, so a
 * deeper path is tested by walking down to the directory that holds it. One Problems list is
 * usually handed through a whole test, which makes its size and order part of what is checked.
 */
#include <qvx/filesearch/IgnoreScope.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "support/TempTree.h"

using namespace qvx;
using qvx::testing::TTempTree;

namespace {

using TScope = std::shared_ptr<const TQVXKTIgnoreScope>;
using TNames = std::vector<std::string>;

// The scope of Path below Scope, entering one directory after another, each
// with the names of its listing that matter.
TScope Down(TScope Scope, const std::vector<std::pair<std::string, TNames>>& Path,
            std::vector<TQVXKTIgnoreProblem>& Problems) {
  // The current scope is both the object called and the shared pointer handed to Enter, and its
  // child then takes its place. An empty Path returns the scope it was given.
  for (const auto& [Name, Names] : Path) Scope = Scope->Enter(Scope, Name, Names, Problems);
  return Scope;
}

TEST(IgnoreScope, LevelsAndFilesTakePrecedenceInGitsOrder) {
  TTempTree T;
  T.Dir(".git/info");
  T.File(".git/info/exclude", "*.tmp\n");
  // Within one file the last matching rule decides: keep.log matches "*.log" and then "!keep.log",
  // so it stays visible at the top.
  T.File(".gitignore", "*.log\n!keep.log\n!a.tmp\n/sub/deep/only\n");
  T.File("sub/.gitignore", "keep.log\n");
  T.File("sub/.ignore", "!x.log\n");
  std::vector<TQVXKTIgnoreProblem> Problems;
  TScope Root = TQVXKTIgnoreScope::ForRoot(T.Root(), Problems);
  EXPECT_EQ(Root->Dir(), T.Root() + "/");
  EXPECT_TRUE(Root->RepositoryTop());
  EXPECT_TRUE(Root->Ignored(".git", true));
  EXPECT_TRUE(Root->Ignored("b.tmp", false));   // info/exclude
  EXPECT_FALSE(Root->Ignored("a.tmp", false));  // a .gitignore over info/exclude
  EXPECT_TRUE(Root->Ignored("x.log", false));
  EXPECT_FALSE(Root->Ignored("keep.log", false));
  TScope Sub = Down(Root, {{"sub", {".gitignore", ".ignore", "x.log"}}}, Problems);
  EXPECT_EQ(Sub->Dir(), T.Root() + "/sub/");
  // The top's "!keep.log" had made this name visible; the rule in sub's own .gitignore ignores it
  // again.
  EXPECT_TRUE(Sub->Ignored("keep.log", false));  // the deeper file decides
  EXPECT_FALSE(Sub->Ignored("x.log", false));    // .ignore over .gitignore
  EXPECT_TRUE(Sub->Ignored("y.log", false));     // the top's rule, unmatched below
  // Neither file in sub nor the top's .gitignore matches b.tmp, so the verdict comes down from
  // info/exclude.
  EXPECT_TRUE(Sub->Ignored("b.tmp", false));
  // A directory without ignore files still answers for its own names: the
  // anchored rule of the top matches "sub/deep/only", not "sub/only".
  TScope Deep = Down(Sub, {{"deep", {"only"}}}, Problems);
  EXPECT_EQ(Deep->Dir(), T.Root() + "/sub/deep/");
  EXPECT_TRUE(Deep->Ignored("only", false));
  EXPECT_FALSE(Sub->Ignored("only", false));
  EXPECT_TRUE(Problems.empty());
}

TEST(IgnoreScope, AWalkFromASubdirectoryReadsTheLevelsAbove) {
  TTempTree T;
  T.Dir(".git");
  T.File(".gitignore", "/sub/a\nb\n");
  T.File("sub/.gitignore", "!/a2\n");
  T.Dir("sub/x");
  std::vector<TQVXKTIgnoreProblem> Problems;
  // Three spellings of one directory. Dir() keeps the spelling it was given, adding only a missing
  // final "/", yet "/sub/a" must match under each, even with "x/.." in the path.
  for (const std::string& Dir : {T.Path("sub"), T.Path("sub") + "/", T.Path("sub") + "/x/.."}) {
    TScope Sub = TQVXKTIgnoreScope::ForRoot(Dir, Problems);
    EXPECT_EQ(Sub->Dir(), Dir.back() == '/' ? Dir : Dir + "/");
    EXPECT_FALSE(Sub->RepositoryTop());
    EXPECT_TRUE(Sub->Ignored("a", false)) << Dir;
    EXPECT_TRUE(Sub->Ignored("b", true)) << Dir;
    EXPECT_FALSE(Sub->Ignored("a2", false)) << Dir;
  }
  EXPECT_TRUE(Problems.empty());
}

TEST(IgnoreScope, OutsideARepositoryOnlyIgnoreFilesCount) {
  TTempTree T;
  T.File(".gitignore", "g\n");
  T.File(".ignore", "i\n");
  T.Dir("below");
  std::vector<TQVXKTIgnoreProblem> Problems;
  TScope Below = TQVXKTIgnoreScope::ForRoot(T.Path("below"), Problems);  // the level above counts too
  // With no .git in the tree, the top's .gitignore has no say, while the .ignore beside it does.
  EXPECT_FALSE(Below->Ignored("g", false));
  EXPECT_TRUE(Below->Ignored("i", false));
  TScope Root = TQVXKTIgnoreScope::ForRoot(T.Root(), Problems);
  // The listing names a .gitignore that is not on disk. Outside a repository this must raise no
  // problem, as the check of Problems below confirms.
  EXPECT_TRUE(Down(Root, {{"below", {".gitignore"}}}, Problems)->Ignored("i", false));
  EXPECT_TRUE(Problems.empty());
}

TEST(IgnoreScope, ANestedRepositoryStartsOver) {
  TTempTree T;
  T.Dir(".git");
  T.File(".gitignore", "*.c\n");
  T.File("inner/.git/info/exclude", "*.h\n");
  T.File("inner/.gitignore", "*.o\n");
  std::vector<TQVXKTIgnoreProblem> Problems;
  TScope Root = TQVXKTIgnoreScope::ForRoot(T.Root(), Problems);
  // The ".git" in the listing goes with inner being a repository top. From there on the outer
  // "*.c" no longer applies.
  TScope Inner = Down(Root, {{"inner", {".git", ".gitignore"}}}, Problems);
  EXPECT_TRUE(Inner->RepositoryTop());
  EXPECT_FALSE(Inner->Ignored("x.c", false));
  EXPECT_TRUE(Inner->Ignored("x.h", false));
  EXPECT_TRUE(Inner->Ignored("x.o", false));
  // d has no rules of its own, so x.h is ignored through the info/exclude of inner, the nearest
  // repository.
  EXPECT_TRUE(Down(Inner, {{"d", {}}}, Problems)->Ignored("x.h", false));
  EXPECT_TRUE(Problems.empty());
}

TEST(IgnoreScope, AWorktreesExcludeIsInItsCommonDirectory) {
  TTempTree T;
  T.File("main/.git/info/exclude", "*.x\n");
  T.File("main/.git/worktrees/wt/commondir", "../..\n");
  // The link is relative to wt and leads to main/.git/worktrees/wt. The "../.." in commondir leads
  // on from there to main/.git, whose info/exclude holds "*.x".
  T.File("wt/.git", "gitdir: ../main/.git/worktrees/wt\n");
  std::vector<TQVXKTIgnoreProblem> Problems;
  EXPECT_TRUE(TQVXKTIgnoreScope::ForRoot(T.Path("wt"), Problems)->Ignored("a.x", false));
  // One that names no directory is a problem; its .gitignore still counts.
  T.File("odd/.git", "not a link\n");
  T.File("odd/.gitignore", "*.y\n");
  EXPECT_TRUE(TQVXKTIgnoreScope::ForRoot(T.Path("odd"), Problems)->Ignored("a.y", false));
  ASSERT_EQ(Problems.size(), 1u);
  // The problem names the .git file itself, not the directory it stands in.
  EXPECT_EQ(Problems[0].Path, T.Path("odd/.git"));
}

TEST(IgnoreScope, IgnoreFilesThatCannotBeReadAreProblemsAndTheRestApplies) {
  TTempTree T;
  T.Dir(".git");
  T.File("rules", "linked\n");
  T.Link(T.Path("rules"), "a/.gitignore");    // read through the link
  T.Link(T.Path("missing"), "b/.gitignore");  // dangling
  T.Dir("c/.gitignore");                      // a directory
  T.File("c/.ignore", "[x\nkept\n");          // a line that is no rule
  std::vector<TQVXKTIgnoreProblem> Problems;
  TScope Root = TQVXKTIgnoreScope::ForRoot(T.Root(), Problems);
  EXPECT_TRUE(Down(Root, {{"a", {".gitignore"}}}, Problems)->Ignored("linked", false));
  // Checked before b and c are entered, since those add problems to the same list.
  EXPECT_TRUE(Problems.empty());
  // The returned scope is dropped: only the problem that entering b records is wanted. It has to
  // come before c for the indexes below to hold.
  Down(Root, {{"b", {".gitignore"}}}, Problems);
  TScope C = Down(Root, {{"c", {".gitignore", ".ignore"}}}, Problems);
  EXPECT_TRUE(C->Ignored("kept", false));
  ASSERT_EQ(Problems.size(), 3u);
  EXPECT_EQ(Problems[0].Path, T.Path("b/.gitignore"));
  EXPECT_EQ(Problems[0].Errno, ENOENT);
  EXPECT_EQ(Problems[1].Path, T.Path("c/.gitignore"));
  // Opening a directory can succeed and only reading it fail, so the error expected here is
  // EISDIR, and the .ignore beside it is still read.
  EXPECT_EQ(Problems[1].Errno, EISDIR);
  EXPECT_EQ(QVXKTIgnoreProblemText(Problems[2]),
            T.Path("c/.ignore") + ":1: \"[\" is never closed: the rule matches nothing");
  // A dangling link found while reading the levels of a start directory too.
  Problems.clear();
  // No listing is handed over here, so ForRoot has to come upon the dangling link by itself.
  TQVXKTIgnoreScope::ForRoot(T.Path("b"), Problems);
  ASSERT_EQ(Problems.size(), 1u);
  EXPECT_EQ(Problems[0].Errno, ENOENT);
}

// Scopes are shared by the threads of a walk: entering and asking at once.
TEST(IgnoreScope, ThreadsShareScopes) {
  TTempTree T;
  T.Dir(".git");
  T.File(".gitignore", "*.o\n");
  T.File("d/.gitignore", "!keep.o\n");
  std::vector<TQVXKTIgnoreProblem> None;
  TScope Root = TQVXKTIgnoreScope::ForRoot(T.Root(), None);
  std::vector<std::thread> Threads;
  // One int for each thread, so that no two threads write the same element and no lock is needed.
  // A vector<bool> would pack the flags into shared bytes and lose that.
  std::vector<int> Wrong(4, 0);
  for (int I = 0; I < 4; ++I)
    Threads.emplace_back([&, I] {
      // Enter appends to this list, so each thread keeps its own; only Root is shared.
      std::vector<TQVXKTIgnoreProblem> Problems;
      for (int K = 0; K < 200; ++K) {
        TScope D = Root->Enter(Root, "d", {".gitignore"}, Problems);
        // Adds 1 for a round in which at least one check fails. Problems is not cleared between
        // rounds, so a single problem also counts in all later ones.
        Wrong[I] += D->Ignored("keep.o", false) || !D->Ignored("x.o", false) || !Problems.empty();
      }
    });
  // The counts may be read only after all threads have been joined.
  for (std::thread& Th : Threads) Th.join();
  EXPECT_EQ(Wrong, std::vector<int>(4, 0));
}

}  // namespace
