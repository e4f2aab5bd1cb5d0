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

// A found file's UTF-8 lines and hits reach the output as the file holds
// them: the line with its hit coloured whole, the JSON hit's text and path
// as JSON strings of the same characters.
TEST(FoundFileTest, Utf8LinesAndHitsAsTheFileHoldsThem) {
  qvx::testing::TTempTree Tree{"qvxgrep-found-"};
  const std::string Name =
      "\xc3\xbc"
      "ber.txt";                                                                       // "über.txt"
  const std::string Line = "\xc2\xab\xc3\x84rger\xc2\xbb \xe2\x80\x94 \xc3\xa4rger!";  // "«Ärger» — ärger!"
  Tree.File(Name, "x\n" + Line + "\n");
  qvx::TQVXKTFileRecord Rec;
  Rec.Dir = Tree.Path("") + "/";
  Rec.FileName = Name;
  FoundFileSettings S;
  S.Expression = S.HitExpression = "\"\xc3\xa4rger\"";
  S.Match.MatchCase = true;
  S.Report.Lines = true;
  S.Report.Line.Color = true;
  S.Report.Line.WithFileName = false;
  S.Line = S.Report.Line;
  struct Case {
    const char* Name;
    bool Json;
    std::string Want;
  };
  const Case Cases[] = {
      {"lines", false, "\xc2\xab\xc3\x84rger\xc2\xbb \xe2\x80\x94 \033[1;31m\xc3\xa4rger\033[0m!\n"},
      {"json", true,
       "{\"path\":\"" + Rec.Dir + Name +
           "\",\"hits\":[{\"term\":\"\xc3\xa4rger\",\"offset\":17,\"line\":2,\"column\":16,"
           "\"text\":\"\xc3\xa4rger\",\"line_text\":\"\xc2\xab\xc3\x84rger\xc2\xbb \xe2\x80\x94 \xc3\xa4rger!\","
           "\"line_column\":1}]}\n"},
  };
  for (const Case& C : Cases) {
    FoundFileSettings T = S;
    T.Report.Json = C.Json;
    T.Report.Lines = !C.Json;
    const FoundFiles Files(T);
    const RenderedFile R = Files.Render(Rec, nullptr);
    ASSERT_TRUE(R.Text) << C.Name;
    EXPECT_EQ(*R.Text, C.Want) << C.Name;
  }
}

}  // namespace
}  // namespace qvxgrep
