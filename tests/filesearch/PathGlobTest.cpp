#include <qvx/filesearch/PathGlob.h>

#include <qvx/filesearch/FileFilters.h>
#include <qvx/filesearch/FileTypes.h>
#include <qvx/filesearch/MaskGlob.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace qvx {
namespace {

TEST(PathGlob, MatchedAgainstThePathBelowTheWalkedDirectory) {
  struct Case {
    const char* Glob;
    const char* Path;
    bool IsDir, Match;
  };
  const Case Cases[] = {
      {"src/**/*.c", "src/a.c", false, true},  // "**/" spans no directory too
      {"src/**/*.c", "src/x/y/a.c", false, true},
      {"src/**/*.c", "lib/src/a.c", false, false},  // anchored at the walked directory
      {"src/*.c", "src/x/a.c", false, false},       // "*" never spans a "/"
      {"docs/*.md", "docs/a.md", false, true},
      {"docs/*.md", "docs/A.MD", false, false},  // letters in their case
      {"vendor/**", "vendor/a/b.c", false, true},
      {"vendor/**", "vendor/sub", true, true},  // a directory inside: not walked
      {"vendor/**", "vendor", true, false},
      {"/top.c", "top.c", false, true},
      {"build/", "a/build", true, true},  // only a trailing "/": any depth, directories only
      {"build/", "a/build", false, false},
      {"**/util/*", "a/b/util/x", false, true},
      {"!a/b", "!a/b", false, true},  // stands for itself, unlike in an ignore file
      {"#a/b", "#a/b", false, true},
      {"a/b ", "a/b ", false, true},
      {"src/[ab].c", "src/b.c", false, true},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(QVXKTMatchesPathGlob(C.Glob, C.Path, C.IsDir), C.Match) << C.Glob << " ~ " << C.Path;
  EXPECT_TRUE(QVXKTIsPathGlob("a/b"));
  EXPECT_FALSE(QVXKTIsPathGlob("*.c"));
}

TEST(PathGlob, TheRelativeDirOfAWalkedDirectory) {
  EXPECT_EQ(QVXKTRelativeDir("/tmp/t/", 0), "");
  EXPECT_EQ(QVXKTRelativeDir("/tmp/t/src/", 1), "src/");
  EXPECT_EQ(QVXKTRelativeDir("./src/util/", 2), "src/util/");
  EXPECT_EQ(QVXKTRelativeDir("src/util/", 2), "src/util/");
  // A mask selects by its path where it holds "/", else by the name alone.
  auto NoDir = [] { return false; };
  EXPECT_TRUE(QVXKTMaskSelects("src/**/*.c", "src/util/", "x.c", NoDir));
  EXPECT_FALSE(QVXKTMaskSelects("src/*.c", "src/util/", "x.c", NoDir));
  EXPECT_TRUE(QVXKTMaskSelects("*.C", "src/util/", "x.c", NoDir));
  EXPECT_FALSE(QVXKTMaskSelects("src/**", "src/", ".", NoDir));
}

TEST(PathGlob, OnlyDirectoriesThePathGlobsLeadIntoAreWalked) {
  using M = std::vector<std::string>;
  struct Case {
    M Masks;
    const char* RelDir;
    bool Reach;
  };
  const Case Cases[] = {
      {{"src/**/*.c"}, "src/", true},
      {{"src/**/*.c"}, "src/a/b/", true},
      {{"src/**/*.c"}, "docs/", false},
      {{"/src/lib/*.c"}, "src/", true},
      {{"/src/lib/*.c"}, "src/other/", false},
      {{"src/lib/*.c"}, "Src/", false},  // in their case
      {{"s*/x.c"}, "docs/", true},       // a wildcard: anything may lead there
      {{"**/x.c"}, "docs/", true},
      {{"build/"}, "a/b/", true},  // matches at any depth
      {{"docs/*.md", "*.c"}, "src/", true},
      {{"docs/*.md", "src/x/*.c"}, "src/", true},
      {{"docs/*.md", "src/x/*.c"}, "lib/", false},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(QVXKTMasksReachBelow(C.Masks, C.RelDir), C.Reach) << C.Masks.front() << " below " << C.RelDir;
}

TEST(FileTypes, EveryTypeIsAListOfMasksTheSearchTakes) {
  std::set<std::string> Names;
  std::string Last;
  for (const TQVXKTFileType& T : QVXKTFileTypes()) {
    SCOPED_TRACE(T.Name);
    EXPECT_TRUE(Names.insert(T.Name).second);
    EXPECT_LT(Last, T.Name);  // listed in the order of their names
    Last = T.Name;
    ASSERT_FALSE(T.Masks.empty());
    // Masks ignore case: one that differs from another only in case would
    // find its files twice, or a type's files under another.
    std::set<std::string> Folded;
    for (const std::string& M : T.Masks) {
      EXPECT_FALSE(QVXKTIsPathGlob(M)) << M;
      const TQVXKTMaskGlob E = QVXKTExpandMaskGlob(M);
      EXPECT_TRUE(E.Error.empty() && E.Warnings.empty()) << M;
      std::string Lower;
      for (char C : M) Lower += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
      EXPECT_TRUE(Folded.insert(Lower).second) << M;
    }
    EXPECT_NO_THROW(QVXKTSplitMasks(QVXKTJoinList(T.Masks)));
    EXPECT_EQ(QVXKTFindFileType(T.Name), &T);
  }
  EXPECT_GE(Names.size(), 40u);
  for (const char* Name : {"c", "cpp", "py", "js", "ts", "rust", "go", "java", "md", "txt", "json", "yaml", "toml",
                           "html", "css", "sh", "make", "cmake", "xml"})
    EXPECT_NE(QVXKTFindFileType(Name), nullptr) << Name;
  EXPECT_EQ(QVXKTFindFileType("Py"), nullptr);
  EXPECT_EQ(QVXKTFindFileType("cpp")->Masks.front(), "*.cc");
  // No C++ mask finds every C file (*.C would, masks ignoring case).
  for (const std::string& M : QVXKTFindFileType("cpp")->Masks) EXPECT_NE(M, "*.C");
}

}  // namespace
}  // namespace qvx
