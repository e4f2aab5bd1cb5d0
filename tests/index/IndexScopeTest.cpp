// The scope of an index: its text gives back every walk setting, also of
// paths that are not UTF-8 and bounds beyond the calendar, and a text that
// is none is no scope; which files a scope holds, judged by path and look;
// which searches it covers.
#include <qvx/index/internal/IndexScope.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qvx {
namespace {

// Each setting gets a value the round trip must carry. A new walk setting needs a value here too,
// or the text could lose it unnoticed.
TQVXKTIndexScope Sample() {
  TQVXKTIndexScope Scope;
  // The hex escape ends at "n" only because that is no hex digit; a name starting with a to f
  // would be swallowed. The ";" would split a path kept in a semicolon-joined list.
  Scope.Dirs = {"/src/linux", "rel/\xFF\xFEname", "./x;y"};
  TQVXKTWalkSettings& S = Scope.Settings;
  S.Masks = {"*.c", "*.\xE9"};
  S.RecurseSubDirs = false;
  S.MinSize = 3;
  // The cast comes before the shift, since shifting a 32-bit int by 40 is undefined.
  S.MaxSize = int64_t(1) << 40;
  S.Bounds.Bound[scdModifiedAfter] = 45000.123456789;
  // JSON has no number for infinity, so the text needs a form of its own for it.
  S.Bounds.Bound[scdCreateBefore] = std::numeric_limits<double>::infinity();
  S.RequiredAttr = 0x21;
  S.ContentTest = true;
  S.Exclusions = {{"*.o"}, {"build", "\x80"}, true};
  S.MaxDepth = 4;
  S.SkipBinary = true;
  S.IgnoreFiles = true;
  S.TypeOnly = true;
  return Scope;
}

TEST(IndexScope, TheTextGivesBackEverySetting) {
  const TQVXKTIndexScope Scope = Sample();
  const std::optional<TQVXKTIndexScope> Back = QVXKTParseScope(QVXKTScopeText(Scope));
  ASSERT_TRUE(Back.has_value());
  EXPECT_EQ(*Back, Scope);
  // Each setting is compared: one changed anywhere is another scope.
  TQVXKTIndexScope Other = Scope;
  Other.Settings.Exclusions.DirMasks.pop_back();
  EXPECT_FALSE(*QVXKTParseScope(QVXKTScopeText(Other)) == Scope);
  // "[]" and "null" are valid JSON but no object; the last object has the right version but no
  // directory.
  for (const char* Text : {"", "{", "[]", "{\"version\":2}", "{\"version\":1,\"dirs\":[]}", "null"})
    EXPECT_FALSE(QVXKTParseScope(Text).has_value()) << Text;
}

TEST(IndexScope, WhatTheWalkReachesNotHowItLooksDecidesTheScope) {
  TQVXKTWalkSettings A;
  A.TypeOnly = true;
  A.SkipBinary = true;
  A.Bounds.Bound[scdModifiedAfter] = 45000;  // not in force
  TQVXKTWalkSettings B;
  // Equal although A and B differ in three settings: with no date check named, the bound is
  // dropped along with both flags.
  EXPECT_EQ(QVXKTScopeOf({"/t"}, A, {}), QVXKTScopeOf({"/t"}, B, {}));
  // Naming the check puts the same bound in force, so the scopes part.
  EXPECT_FALSE(QVXKTScopeOf({"/t"}, A, TQVXKTCheckDates{scdModifiedAfter}) == QVXKTScopeOf({"/t"}, B, {}));
}

TEST(IndexScope, HoldsWhatItsWalkReachesByPathAndLook) {
  TQVXKTIndexScope Scope;
  Scope.Dirs = {"/t"};
  Scope.Settings.Masks = {"*.c"};
  Scope.Settings.MaxSize = 100;
  Scope.Settings.Exclusions.DirMasks = {"build"};
  Scope.Settings.ContentTest = true;
  // 101 is one past MaxSize, and "/tt" shares leading characters with "/t" without lying below it.
  struct {
    const char* Path;
    int64_t Size;
    bool Holds;
  } const Cases[] = {
      {"/t/a.c", 10, true},        {"/t/sub/a.c", 10, true}, {"/t/a.h", 10, false},  {"/t/big.c", 101, false},
      {"/t/build/a.c", 10, false}, {"/u/a.c", 10, false},    {"/tt/a.c", 10, false},
  };
  for (const auto& C : Cases) {
    TSearchRec E;
    const std::string Path = C.Path;
    E.Name = Path.substr(Path.rfind('/') + 1);
    E.Size = C.Size;
    E.Regular = true;
    EXPECT_EQ(QVXKTScopeHolds(Scope, Path, E), C.Holds) << C.Path;
  }
}

TEST(IndexScope, CoversSearchesOfItsDirectoriesAndBelowThatIgnoreAtLeastAsMuch) {
  TQVXKTIndexScope Scope;
  Scope.Dirs = {"/t", "rel"};
  Scope.Settings.IgnoreFiles = true;
  TQVXKTWalkSettings Ignoring;
  Ignoring.IgnoreFiles = true;
  Ignoring.Masks = {"*.h"};
  // One directory outside is enough to refuse. "./rel" does not match "rel", so spelling counts.
  // The last case wants files that the scope's walk passed over.
  struct {
    std::vector<std::string> Dirs;
    bool IgnoreFiles;
    bool Covers;
  } const Cases[] = {
      {{"/t"}, true, true},       {{"/t/sub", "rel/x"}, true, true}, {{"/t/"}, true, true},
      {{"/tt"}, true, false},     {{"/t", "/u"}, true, false},       {{"./rel"}, true, false},
      {{"/t/sub"}, false, false},
  };
  for (const auto& C : Cases) {
    TQVXKTWalkSettings S = Ignoring;
    S.IgnoreFiles = C.IgnoreFiles;
    EXPECT_EQ(QVXKTScopeCovers(Scope, C.Dirs, S), C.Covers) << C.Dirs.front() << " " << C.IgnoreFiles;
  }
}

}  // namespace
}  // namespace qvx
