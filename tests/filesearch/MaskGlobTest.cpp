#include <qvx/filesearch/MaskGlob.h>

#include <qvx/filesearch/FileFilters.h>
#include <qvx/platform/DirectoryEnumeration.h>
#include <qvx/platform/Exceptions.h>

#include <random>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/MaskGlobReference.h"

namespace qvx {
namespace {

using Masks = std::vector<std::string>;

TEST(MaskGlob, ExpandsIntoMasks) {
  struct Case {
    const char* Glob;
    Masks Want;
  };
  const Case Cases[] = {
      {"*.txt", {"*.txt"}},
      {"*.{c,h}", {"*.c", "*.h"}},
      {"{a,b}{1,2}", {"a1", "a2", "b1", "b2"}},
      {"x{a,{b,c}}", {"xa", "xb", "xc"}},
      {"*.[ch]", {"*.c", "*.h"}},
      {"f[0-2]", {"f0", "f1", "f2"}},
      {"[]x]", {"]", "x"}},  // a ']' first is a member
      {"{a,}b", {"ab", "b"}},
      // Masks ignore case: two that differ in case only would find an entry twice.
      {"[aA].txt", {"a.txt"}},
      {"{x,X}", {"x"}},
  };
  for (const Case& C : Cases) {
    const TQVXKTMaskGlob E = QVXKTExpandMaskGlob(C.Glob);
    EXPECT_EQ(E.Error, "") << C.Glob;
    EXPECT_EQ(E.Masks, C.Want) << C.Glob;
    EXPECT_TRUE(E.Warnings.empty()) << C.Glob << ": " << E.Warnings.front();
  }
}

// What looks like a mistake is taken as written, with a warning; what the
// masks cannot do is refused.
TEST(MaskGlob, WarningsAndRefusals) {
  struct Case {
    const char* Glob;
    Masks Want;            // empty: refused
    const char* Fragment;  // of the warning or the error
  };
  const Case Cases[] = {
      {"*.c,*.h", {"*.c,*.h"}, "holds ',' outside {...}: masks are separated by ';'"},
      {"*.[ch", {"*.[ch"}, "has a '[' that is never closed"},
      {"{a,b", {"{a,b"}, "has a '{' that is never closed"},
      {"*.[!o]", {}, "a class of characters not to match ([!...]) is not supported: masks only include names"},
      {"*.[^o]", {}, "is not supported"},
      // Classes multiply: more masks than a search takes, or (letters in
      // either case being one mask) more work than any real glob needs.
      {"[a-z][a-z]", {}, "stands for more than 100 masks"},
      {"[aA][bB][cC][dD][eE][fF][gG][hH][iI][jJ][kK][lL][mM][nN][oO][pP][qQ][rR]", {}, "stands for more than 100"},
  };
  for (const Case& C : Cases) {
    const TQVXKTMaskGlob E = QVXKTExpandMaskGlob(C.Glob);
    EXPECT_EQ(E.Masks, C.Want) << C.Glob;
    const std::string Said = C.Want.empty() ? E.Error : (E.Warnings.empty() ? "" : E.Warnings.front());
    EXPECT_NE(Said.find(C.Fragment), std::string::npos) << C.Glob << ": '" << Said << "'";
    EXPECT_NE(Said.find(C.Glob), std::string::npos) << C.Glob << ": the message names the glob";
  }
  // A ',' inside braces is theirs.
  EXPECT_TRUE(QVXKTExpandMaskGlob("*.{c,h}").Warnings.empty());
}

// A glob of letters, *, ?, classes, ranges, braces (nested) and now and
// then a bracket or brace that never closes; no '.', so that the walk's
// rule for a mask ending in ".*" stays out of it (the reference lacks it).
std::string GeneratedGlob(std::mt19937& Rng, int Depth) {
  auto Pick = [&](int N) { return static_cast<int>(Rng() % static_cast<unsigned>(N)); };
  const char* Letters = "abcAB-";
  std::string G;
  const int Pieces = 1 + Pick(4);
  for (int P = 0; P < Pieces; ++P) {
    switch (Pick(Depth < 2 ? 9 : 7)) {
      case 0:
      case 1: G += Letters[Pick(6)]; break;
      case 2: G += '*'; break;
      case 3: G += '?'; break;
      case 4: {
        G += '[';
        if (Pick(4) == 0) G += ']';
        for (int M = Pick(3); M >= 0; --M) {
          G += Letters[Pick(5)];
          if (Pick(3) == 0) G += std::string("-") + Letters[Pick(5)];
        }
        G += ']';
        break;
      }
      case 5:
        G += "[{]"[Pick(3)];  // alone: it may close with what follows, or stand for itself
        break;
      case 6: G += ','; break;
      default: {
        G += '{';
        for (int A = Pick(3); A >= 0; --A) G += GeneratedGlob(Rng, Depth + 1) + (A > 0 ? "," : "");
        G += '}';
      }
    }
  }
  return G;
}

// The plain masks a search makes of a glob find exactly the names the glob
// itself matches.
TEST(MaskGlob, ItsPlainMasksMatchWhatTheGlobMatches) {
  std::mt19937 Rng(11);
  const char* NameBytes = "abcAB-.,{}[]";
  int Checked = 0;
  for (int Case = 0; Case < 3000; ++Case) {
    const std::string Glob = GeneratedGlob(Rng, 0);
    std::vector<std::string> Masks;
    try {
      Masks = QVXKTSplitMasks(Glob);
    } catch (const EListError&) {
      continue;  // stands for more masks than a search takes
    }
    ++Checked;
    for (int N = 0; N < 40; ++N) {
      std::string Name;
      for (int L = static_cast<int>(Rng() % 6); L > 0; --L) Name += NameBytes[Rng() % 12];
      bool Plain = false;
      for (const std::string& M : Masks) Plain = Plain || MatchesFileMask(Name, M);
      ASSERT_EQ(Plain, QVXKTMaskGlobReferenceMatch(Name, Glob)) << "glob '" << Glob << "' name '" << Name << "'";
    }
  }
  EXPECT_GT(Checked, 2000);
}

}  // namespace
}  // namespace qvx
