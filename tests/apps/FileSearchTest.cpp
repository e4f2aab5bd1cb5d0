#include "FileSearch.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/components/QVXSearchBase.h>
#include <qvx/engine/QVXRefineUnit.h>

#include "Configure.h"
#include "ExitStatus.h"
#include "support/DeepTree.h"
#include "support/MemoryFile.h"
#include "support/TempTree.h"

namespace qvxgrep {
namespace {

// A small tree, and standard output and error caught in memory.
class FileSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    Write("a.txt", "the fox");
    Write("b.txt", "the DOG");
    Write("sub/c.txt", "fox and dog");
  }

  void Write(const std::string& Name, const std::string& Text) { FTree.File(Name, Text); }
  std::string Root() const { return FTree.Root(); }
  std::string Path(const std::string& Name) const { return FTree.Path(Name); }

  struct Outcome {
    int Status;
    std::string Out, Err;
  };

  Outcome Search(qvx::TQVXSearchFileGrep& S, const ReportSettings& Report, const BuilderStep& Builder = {}) {
    qvx::testing::TMemoryFile Out, Err;
    Outcome R;
    R.Status = SearchFiles(S, Report, {Out.File(), Err.File()}, Builder);
    R.Out = Out.Text();
    R.Err = Err.Text();
    return R;
  }

  Outcome Run(std::vector<std::string> Args, const BuilderStep& Builder = {}) {
    ParseResult P = ParseCommandLine(Args);
    EXPECT_TRUE(P.Ok()) << P.Error;
    qvx::TQVXSearchFileGrep S(nullptr);
    ConfigureSearch(P.Options, S, false);
    return Search(S, ReportFor(P.Options), Builder);
  }

  qvx::testing::TTempTree FTree{"qvxgrep-"};
};

TEST_F(FileSearchTest, ThreadedOrNotTheSameLines) {
  const std::string Want = Path("a.txt") + "\n" + Path("sub/c.txt") + "\n";
  for (bool Threaded : {false, true}) {
    std::vector<std::string> Args = {"-l", "fox", Root()};
    if (Threaded) Args.insert(Args.begin(), "--threaded");
    Outcome R = Run(Args);
    EXPECT_EQ(R.Status, ExitFound) << Threaded;
    EXPECT_EQ(R.Out, Want) << Threaded;
    EXPECT_EQ(R.Err, "") << Threaded;
  }
  EXPECT_EQ(Run({"--threaded", "zebra", Root()}).Status, ExitNotFound);
}

// Found files are read again on the content threads and written in the
// order found: every output form is the one of -j1.
TEST_F(FileSearchTest, TheFilesFoundReadAgainOnThreadsPrintAsOnOne) {
  for (int I = 0; I < 40; ++I)
    Write("many/f" + std::to_string(I) + ".txt", I % 3 == 0 ? "fox\ndog fox\n" : "dog\nthe fox\nx\n");
  for (const std::vector<std::string>& Form : std::vector<std::vector<std::string>>{
           {"-n", "fox"}, {"-C1", "fox"}, {"--per-line", "fox AND NOT dog"}, {"--json", "--fields", "name", "fox"}}) {
    std::vector<std::string> Args = Form;
    Args.push_back(Root());
    Args.insert(Args.begin(), "-j1");
    const Outcome One = Run(Args);
    Args[0] = "-j4";
    const Outcome Four = Run(Args);
    EXPECT_EQ(One.Status, ExitFound) << Form.front();
    EXPECT_EQ(Four.Status, One.Status) << Form.front();
    EXPECT_EQ(Four.Out, One.Out) << Form.front();
    EXPECT_EQ(Four.Err, One.Err) << Form.front();
  }
}

// Below more directories than a path may name, the walk still lists,
// tests, reads the ignore files of and prints the lines of what it finds,
// on one thread and on several; the path printed is the whole of it.
TEST_F(FileSearchTest, FilesBelowAPathLongerThanTheSystemsLimitAreSearched) {
  const int Levels = PATH_MAX / 2 + 100;
  qvx::testing::TDeepTree Deep(Root(), Levels);
  Deep.Write("found.txt", "one\nthe needle\n");
  Deep.Write("skipped.txt", "a needle\n");
  Deep.Write(".ignore", "skipped.txt\n");
  const std::string Found = Deep.Bottom() + "found.txt";
  ASSERT_GT(Found.size(), static_cast<size_t>(PATH_MAX));
  for (const char* Threads : {"-j1", "-j4"}) {
    const Outcome Lines = Run({Threads, "-n", "needle", Root()});
    EXPECT_EQ(Lines.Status, ExitFound) << Threads;
    EXPECT_EQ(Lines.Out, Found + ":2:the needle\n") << Threads;
    EXPECT_EQ(Lines.Err, "") << Threads;
    const Outcome Names = Run({Threads, "-l", "needle", Root()});
    EXPECT_EQ(Names.Out, Found + "\n") << Threads;
  }
  const Outcome Default = Run({"-c", "needle", Root()});
  EXPECT_EQ(Default.Status, ExitFound);
  EXPECT_EQ(Default.Out, Found + ":1\n");
}

TEST_F(FileSearchTest, TheBuilderSeesTheSearchAndCanCancelIt) {
  int Opened = 0;
  Outcome R = Run({"-s", "--near", "9", "fox", Root()}, [&](qvx::TQVXSearchFileGrep& S) {
    ++Opened;
    EXPECT_EQ(S.SearchString(), "fox");
    EXPECT_TRUE(S.SearchOptions()->MatchCase());
    EXPECT_EQ(S.SearchOptions()->NearestLength(), 9);
    return false;
  });
  EXPECT_EQ(Opened, 1);
  EXPECT_EQ(R.Status, ExitNotFound);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err, "");
}

TEST_F(FileSearchTest, WhatTheBuilderConfirmsIsSearched) {
  // As the builder leaves it on OK: the refine's expression and the options.
  Outcome R = Run({"-l", "fox", Root()}, [](qvx::TQVXSearchFileGrep& S) {
    S.Refine()->SetTemplate("dog");
    S.SearchOptions()->SetMatchCase(true);
    return true;
  });
  EXPECT_EQ(R.Status, ExitFound);
  EXPECT_EQ(R.Out, Path("sub/c.txt") + "\n");

  // The builder can confirm what does not compile; the search then refuses.
  R = Run({"fox", Root()}, [](qvx::TQVXSearchFileGrep& S) {
    S.Refine()->SetTemplate("fox AND");
    return true;
  });
  EXPECT_EQ(R.Status, ExitError);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err, "syntax error at line 1, column 8: expected a term after AND\n  fox AND\n         ^\n");

  // And a malformed expression on the command line is the builder's to mend.
  R = Run({"fox AND", Root()}, [](qvx::TQVXSearchFileGrep& S) {
    S.Refine()->SetTemplate("fox AND dog");
    return true;
  });
  EXPECT_EQ(R.Out, Path("sub/c.txt") + ":fox and dog\n");
}

TEST_F(FileSearchTest, ABuilderThatCannotOpen) {
  Outcome R = Run({"fox", Root()}, [](qvx::TQVXSearchFileGrep&) -> bool {
    throw std::runtime_error("the visual builder needs a display");
  });
  EXPECT_EQ(R.Status, ExitError);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err, "qvxgrep: the visual builder needs a display\n");
}

// The PATHs in the order given: a directory walked, a file searched
// itself, one that is not there reported as the search goes on. An empty
// one, which the component would walk as "/", is refused before anything
// happens.
TEST_F(FileSearchTest, PathsThatAreFilesOrNotThere) {
  bool Opened = false;
  const BuilderStep Builder = [&](qvx::TQVXSearchFileGrep&) { return Opened = true; };
  Outcome R = Run({"-l", "fox", Path("none"), Path("a.txt"), Root(), Path("a.txt/x")}, Builder);
  EXPECT_TRUE(Opened);
  EXPECT_EQ(R.Status, ExitError);
  EXPECT_EQ(R.Out, Path("a.txt") + "\n" + Path("a.txt") + "\n" + Path("sub/c.txt") + "\n");
  EXPECT_EQ(R.Err, "qvxgrep: " + Path("none") + ": No such file or directory\nqvxgrep: " + Path("a.txt/x") +
                       ": Not a directory\n");

  Opened = false;
  R = Run({"fox", Root(), ""}, Builder);
  EXPECT_FALSE(Opened);
  EXPECT_EQ(R.Status, ExitError);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err, "qvxgrep: : No such file or directory\n");
}

// A file named as a PATH is searched whatever the globs, the other filters
// applying as in a walk; its path prints as given, --fields and --json
// see its record.
TEST_F(FileSearchTest, ANamedFileIsSearchedWhateverItsName) {
  Write("notes.md", "a fox");
  EXPECT_EQ(Run({"-l", "-g", "*.txt", "fox", Path("notes.md"), Root()}).Out,
            Path("notes.md") + "\n" + Path("a.txt") + "\n" + Path("sub/c.txt") + "\n");
  EXPECT_EQ(Run({"--min-size", "6", "fox", Path("notes.md")}).Status, ExitNotFound);
  EXPECT_EQ(Run({"--fields", "name,size", "fox", Path("notes.md")}).Out, "notes.md\t5\n");
  EXPECT_EQ(Run({"", Path("notes.md")}).Out, Path("notes.md") + "\n");  // names only: it is there
}

// -q prints nothing and stops at the first file found, which wins over an
// error; -0 ends each entry with a NUL.
TEST_F(FileSearchTest, QuietAndNull) {
  Outcome R = Run({"-q", "fox", Path("none"), Root()});
  EXPECT_EQ(R.Status, ExitFound);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err, "qvxgrep: " + Path("none") + ": No such file or directory\n");
  EXPECT_EQ(Run({"-q", "zebra", Root()}).Status, ExitNotFound);
  EXPECT_EQ(Run({"-l0", "fox", Root()}).Out, Path("a.txt") + std::string(1, '\0') + Path("sub/c.txt") + '\0');
  // Before a line, the NUL takes the place of the ':'.
  EXPECT_EQ(Run({"-0", "fox", Path("a.txt"), Path("b.txt")}).Out, Path("a.txt") + std::string(1, '\0') + "the fox\n");
}

TEST_F(FileSearchTest, AnUnreadableFileIsReportedAndTheSearchGoesOn) {
  FTree.Link("missing", "a-dangling.txt");
  // Links inside the tree are passed over unless followed, as grep -r does.
  Outcome R = Run({"fox", Root()});
  EXPECT_EQ(R.Status, ExitFound) << R.Err;
  EXPECT_EQ(R.Err, "");
  R = Run({"--follow", "fox", Root()});
  EXPECT_EQ(R.Status, ExitError);
  EXPECT_EQ(R.Out, Path("a.txt") + ":the fox\n" + Path("sub/c.txt") + ":fox and dog\n");
  EXPECT_EQ(R.Err, "qvxgrep: " + Path("a-dangling.txt") + ": No such file or directory\n");
}

// A found file is read again for its lines, which hold no list of hits:
// a file with more hits than the refine's MaxHits lets an evaluation hold
// prints all its lines. The limit stays for the hits an output lists
// (--json): a file with more prints its entry without them, with the
// reason.
TEST_F(FileSearchTest, TheLinesOfAFoundFile) {
  Write("many.txt", "fox\nfox\nfox\n");
  auto WithMaxHits = [this](std::vector<std::string> Args, int64_t MaxHits) {
    ParseResult P = ParseCommandLine(Args);
    EXPECT_TRUE(P.Ok()) << P.Error;
    qvx::TQVXSearchFileGrep S(nullptr);
    ConfigureSearch(P.Options, S, false);
    S.Refine()->SetMaxHits(MaxHits);  // enough to find a file, too few for its detail
    return Search(S, ReportFor(P.Options));
  };
  Outcome R = WithMaxHits({"fox", Path("many.txt"), Path("a.txt")}, 2);
  EXPECT_EQ(R.Status, ExitFound) << R.Err;
  EXPECT_EQ(R.Out, Path("many.txt") + ":fox\n" + Path("many.txt") + ":fox\n" + Path("many.txt") + ":fox\n" +
                       Path("a.txt") + ":the fox\n");
  EXPECT_EQ(WithMaxHits({"-c", "fox", Path("many.txt")}, 1).Out, "3\n");

  R = WithMaxHits({"--json", "fox", Path("many.txt")}, 2);
  EXPECT_EQ(R.Status, ExitError);
  EXPECT_NE(R.Out.find("many.txt"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find("\"hits\":[]"), std::string::npos) << R.Out;
  EXPECT_NE(R.Err.find("qvxgrep: " + Path("many.txt") + ": the search failed: "), std::string::npos) << R.Err;
  EXPECT_NE(R.Err.find("more than 2 hits"), std::string::npos) << R.Err;
  R = WithMaxHits({"--json", "fox", Path("many.txt")}, 3);
  EXPECT_EQ(R.Status, ExitFound) << R.Err;
  EXPECT_NE(R.Out.find("\"line\":3"), std::string::npos) << R.Out;
}

// With content threads each found file is read again on the thread that
// tested it (from the bytes the test read, or from the file where the test
// read it block by block, as it does a long file) and written when the walk
// hands it back: the output is that of one thread, byte for byte and in
// the same order, whatever the output asks of the reading.
TEST_F(FileSearchTest, ContentThreadsWriteWhatOneThreadWrites) {
  for (int I = 0; I < 120; ++I) {
    std::string Text;
    for (int Line = 0; Line < I % 7; ++Line) Text += Line % 3 == 0 ? "a fox here\n" : "no dog\n";
    if (I % 11 == 0) Text += std::string(5000, 'x') + " fox " + std::string(5000, 'y') + "\n";
    Write("many/" + std::to_string(I) + ".txt", Text);
  }
  Write("many/long.txt", std::string(10 << 20, 'x') + "\nfox\n");  // read block by block
  const std::vector<std::vector<std::string>> Outputs = {{"-n", "fox"},
                                                         {"-C1", "fox"},
                                                         {"-c", "fox"},
                                                         {"-o", "fox"},
                                                         {"--json", "fox"},
                                                         {"-l", "--per-line", "fox AND NOT dog"},
                                                         {"--per-line", "-n", "fox OR dog"},
                                                         {"fox AND NOT dog"}};
  for (const std::vector<std::string>& Args : Outputs) {
    std::vector<std::string> One = Args, Many = Args;
    One.insert(One.begin(), {"-j1"});
    Many.insert(Many.begin(), {"-j4"});
    One.push_back(Path("many"));
    Many.push_back(Path("many"));
    const Outcome A = Run(One), B = Run(Many);
    SCOPED_TRACE(Args.back());
    EXPECT_EQ(B.Status, A.Status);
    EXPECT_EQ(B.Out, A.Out);
    EXPECT_EQ(B.Err, A.Err);
    EXPECT_FALSE(A.Out.empty());
  }
}

// The way a stored search is used: its settings first, then only what the
// command line gives.
TEST_F(FileSearchTest, GivenOptionsOverAStoredSearch) {
  qvx::TQVXSearchFileGrep S(nullptr);
  S.SetDirs(Root());
  S.SetFileMasks("*.txt");
  S.SetRecurseSubDirs(false);
  S.SetThreadedSearch(false);
  ParseResult P = ParseCommandLine({"--fields", "name,size", "-s", "DOG"});
  ASSERT_TRUE(P.Ok()) << P.Error;
  ConfigureSearch(P.Options, S, true);
  Outcome R = Search(S, ReportFor(P.Options));
  EXPECT_EQ(R.Status, ExitFound);
  EXPECT_EQ(R.Out, "b.txt\t7\n");
}

}  // namespace
}  // namespace qvxgrep
