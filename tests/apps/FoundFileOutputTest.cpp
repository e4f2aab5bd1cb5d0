#include "FoundFileOutput.h"

#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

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

// With -v a file is found by a line the expression does not hold for,
// whichever way its lines are read: scanned for the lines of a word or an
// OR of words, with or without lines to print, or judged line by line; a
// file of matching lines only is not found, and one with a last line
// without its line feed is.
TEST(FoundFileTest, InvertedFilesAreFoundByALineTheyDoNotMatch) {
  qvx::testing::TTempTree Tree{"qvxgrep-found-"};
  Tree.File("all.txt", "fox\nfox fox\n");
  Tree.File("last.txt", "fox\ncat");
  Tree.File("empty.txt", "");
  enum Output { Lines, Count, Paths, Json };
  const struct {
    const char* Name;
    const char* Expression;
    const char* HitExpression;  // any of its terms, as the file search gives it
    Output What;
    const char* File;
    bool Found;
    std::string Text;
  } Cases[] = {
      {"lines", "fox", "fox", Lines, "last.txt", true, "2:cat\n"},
      {"lines, all matching", "fox OR dog", "fox OR dog", Lines, "all.txt", false, ""},
      {"count", "fox", "fox", Count, "last.txt", true, "1\n"},
      {"count, all matching", "fox", "fox", Count, "all.txt", false, ""},
      {"paths", "fox", "fox", Paths, "last.txt", true, ""},
      {"paths, all matching", "fox", "fox", Paths, "all.txt", false, ""},
      {"paths, empty", "fox", "fox", Paths, "empty.txt", false, ""},
      {"judged by line", "fox AND NOT cat", "fox OR cat", Lines, "last.txt", true, "2:cat\n"},
      {"judged by line, all matching", "fox AND NOT cat", "fox OR cat", Lines, "all.txt", false, ""},
      {"json", "fox", "fox", Json, "all.txt", false, ""},
      {"json, a line selected", "fox", "fox", Json, "last.txt", true, ""},
  };
  for (const auto& C : Cases) {
    FoundFileSettings S;
    S.Expression = C.Expression;
    S.HitExpression = C.HitExpression;
    S.Report.Invert = S.Report.Line.Invert = true;
    S.Report.Lines = C.What == Lines || C.What == Count;
    S.Report.Json = C.What == Json;
    S.Report.Line.Count = C.What == Count;
    S.Report.Line.LineNumbers = true;
    S.Report.Line.WithFileName = false;
    S.Line = S.Report.Line;
    qvx::TQVXKTFileRecord Rec;
    Rec.Dir = Tree.Path("") + "/";
    Rec.FileName = C.File;
    const FoundFiles Files(S);
    const RenderedFile R = Files.Render(Rec, nullptr);
    EXPECT_TRUE(R.File->Messages.empty()) << C.Name;
    EXPECT_EQ(R.File->Found, C.Found) << C.Name;
    if (C.Found && S.Report.Lines) {
      ASSERT_TRUE(R.Text) << C.Name;
      EXPECT_EQ(*R.Text, C.Text) << C.Name;
    }
  }
}

// -b gives offsets in the file's own bytes, also where its text is what
// they decode to (UTF-16 with a byte-order mark); --stats hears of the
// lines and hits shown.
TEST(FoundFileTest, ByteOffsetsAreTheFilesOwn) {
  qvx::testing::TTempTree Tree{"qvxgrep-found-"};
  Tree.File("utf16.txt", std::string("\xff\xfe"
                                     "a\0b\0\n\0h\0i\0t\0 \0h\0i\0t\0\n\0",
                                     22));
  Tree.File("plain.txt", "ab\nhit hit\n");
  for (const char* Name : {"utf16.txt", "plain.txt"}) {
    FoundFileSettings S;
    S.Expression = S.HitExpression = "hit";
    S.Report.Lines = true;
    S.Report.Line.ByteOffset = true;
    S.Report.Line.Stats = true;
    S.Report.Line.WithFileName = false;
    S.Line = S.Report.Line;
    qvx::TQVXKTFileRecord Rec;
    Rec.Dir = Tree.Path("") + "/";
    Rec.FileName = Name;
    const FoundFiles Files(S);
    const RenderedFile R = Files.Render(Rec, nullptr);
    ASSERT_TRUE(R.Text) << Name;
    EXPECT_EQ(*R.Text, std::string(Name) == "plain.txt" ? "3:hit hit\n" : "8:hit hit\n") << Name;
    EXPECT_EQ(R.File->LinesShown, 1) << Name;
    EXPECT_EQ(R.File->HitsShown, 2) << Name;
  }
}

// A file too large for the test to read whole is read once, by the line
// scan in the test's place: its answer is the executor's for every
// expression the scan can decide, its output what Ahead makes of the file
// read again, and it declines wherever it cannot answer exactly.
TEST(FoundFileTest, AJudgedFileIsAnsweredAsTheTestAnswersIt) {
  qvx::testing::TTempTree Tree{"qvxgrep-found-"};
  std::string Text;
  for (int I = 0; I < 2000; ++I) Text += "alpha beta gamma " + std::to_string(I) + "\n";
  Text += "the last line holds omega\n";
  Tree.File("big.txt", Text);
  const std::string Dir = Tree.Path("") + "/";
  struct Case {
    const char* Expression;
    bool Count;
    bool Judged;  // false: it declines
  } Cases[] = {
      {"omega", false, true},
      {"alpha AND omega", false, true},
      {"alpha AND NOT omega", false, true},
      {"absent OR omega", true, true},
      {"alpha AND absent", true, true},
      {"NOT absent", false, true},
      {"alpha NEAR omega", false, false},
  };
  for (const Case& C : Cases) {
    FoundFileSettings S;
    S.Expression = S.HitExpression = C.Expression;
    S.Match.MatchCase = true;
    S.Report.Lines = true;
    S.Report.Line.LineNumbers = true;
    S.Report.Line.Count = C.Count;
    S.Line = S.Report.Line;
    const FoundFiles Files(S);
    const int Fd = ::open((Dir + "big.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    int64_t Held = 0;
    std::optional<qvx::TQVXKTJudged> J =
        Files.Judge(Dir, "big.txt", Fd, static_cast<int64_t>(Text.size()), C.Expression, Held);
    ::close(Fd);
    ASSERT_EQ(J.has_value(), C.Judged) << C.Expression;
    if (!J) continue;
    MatchSettings M = S.Match;
    M.Expression = C.Expression;
    TextSearcher Searcher(M);
    EXPECT_EQ(J->Passes, Searcher.SearchText(Text, false).Result) << C.Expression;
    if (!J->Passes) {
      EXPECT_EQ(J->Made, nullptr) << C.Expression;
      continue;
    }
    int64_t AheadHeld = 0;
    const std::shared_ptr<RenderedFile> Want = Files.Ahead(Dir, "big.txt", nullptr, 0, AheadHeld);
    const auto* Got = static_cast<const RenderedFile*>(J->Made.get());
    ASSERT_NE(Got, nullptr) << C.Expression;
    ASSERT_NE(Want, nullptr) << C.Expression;
    EXPECT_EQ(Got->Text, Want->Text) << C.Expression;
    EXPECT_EQ(Got->Lines, Want->Lines) << C.Expression;
    EXPECT_EQ(Held, AheadHeld) << C.Expression;
  }
  // Another expression than its own, -v, and an output too large to hold: declined.
  FoundFileSettings S;
  S.Expression = S.HitExpression = "alpha";
  S.Report.Lines = true;
  S.Line = S.Report.Line;
  const int Fd = ::open((Dir + "big.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Fd, 0);
  int64_t Held = 0;
  const int64_t Size = static_cast<int64_t>(Text.size());
  EXPECT_FALSE(FoundFiles(S).Judge(Dir, "big.txt", Fd, Size, "NOT (alpha)", Held));
  std::string Wide;
  for (int I = 0; I < 20000; ++I) Wide += "alpha " + std::string(20, 'x') + "\n";
  Tree.File("wide.txt", Wide);
  const int WideFd = ::open((Dir + "wide.txt").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(FoundFiles(S).Judge(Dir, "wide.txt", WideFd, static_cast<int64_t>(Wide.size()), "alpha", Held));
  ::close(WideFd);
  S.Report.Invert = true;
  EXPECT_FALSE(FoundFiles(S).Judge(Dir, "big.txt", Fd, Size, "alpha", Held));
  ::close(Fd);
}

}  // namespace
}  // namespace qvxgrep
