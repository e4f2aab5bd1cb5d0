#include "FoundFileOutput.h"

#include <string>

#include <gtest/gtest.h>

#include "support/TempTree.h"

namespace qvxgrep {
namespace {

// A found file that cannot be read again is a message with the system's
// reason, never fewer lines without a word; with --per-line, whose verdict
// needs the reading, the file is then not found.
TEST(FoundFileTest, ASecondReadingThatFailsSaysWhy) {
  qvx::testing::TTempTree Tree{"qvxgrep-found-"};
  Tree.File("dir/inside.txt", "fox");  // "dir" opens, and reading it fails
  qvx::TQVXKTFileRecord Rec;
  Rec.Dir = Tree.Path("") + "/";
  Rec.FileName = "dir";
  for (bool PerLine : {false, true}) {
    FoundFileSettings S;
    S.Report.Lines = true;
    S.Report.PerLine = PerLine;
    S.Expression = S.HitExpression = "fox";
    const FoundFiles Files(S);
    const std::unique_ptr<FoundFile> F = Files.Prepare(Rec, nullptr);
    ASSERT_EQ(F->Messages.size(), 1u) << PerLine;
    EXPECT_NE(F->Messages[0].find("Is a directory"), std::string::npos) << F->Messages[0];
    EXPECT_EQ(F->Found, !PerLine);
  }
}

}  // namespace
}  // namespace qvxgrep
