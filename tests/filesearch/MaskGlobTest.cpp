#include <qvx/filesearch/MaskGlob.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qvx
