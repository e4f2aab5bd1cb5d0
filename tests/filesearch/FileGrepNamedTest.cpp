// The entries a search is given by name rather than finds: a Dirs entry
// that is a regular file, and what the caller reads itself (SearchStream).
#include "FileSearchFixture.h"

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Stream.h>

#include <gtest/gtest.h>

#include <qvx/platform/Application.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace qvx;
using qvx::testing::TTempTree;
using qvx::testing_support::PumpUntil;
using qvx::testing_support::TRecorder;
using V = std::vector<std::string>;

namespace {

struct Named {
  TTempTree Tree;
  TQVXSearchFileGrep Grep{nullptr};
  TRecorder Rec;

  Named() {
    Grep.SetThreadedSearch(false);
    Rec.Root = Tree.Root();
    Rec.Attach(Grep);
    Tree.File("A/x.txt", "a fox");
    Tree.File("A/y.md", "a fox");
    Tree.File("named.md", "the fox");
    Tree.File(".hidden.md", "fox");
  }
  void In(const V& Rel) {
    std::string Dirs;
    for (const std::string& R : Rel) Dirs += (Dirs.empty() ? "" : ";") + Tree.Path(R);
    Grep.SetDirs(Dirs);
  }
};

// A named file is examined where it stands among the walked directories,
// whatever the masks, exclusions, hidden names, depth and binary test say
// of the names the walk finds, with every content-thread count and in the
// threaded mode.
TEST(FileGrepNamed, AFileAmongDirsIsExaminedInItsPlaceWhateverItsName) {
  for (const int Threads : {1, 4}) {
    for (const bool Threaded : {false, true}) {
      Named S;
      S.Tree.File("binary.md", std::string("fox\0", 4));
      S.In({"named.md", "A", ".hidden.md", "binary.md"});
      S.Grep.SetFileMasks("*.txt");
      S.Grep.SetExcludeMasks("*.md");
      S.Grep.SetSkipHidden(true);
      S.Grep.SetSkipBinaryFiles(true);
      S.Grep.SetIgnoreFiles(true);
      S.Grep.SetSearchString("fox");
      S.Grep.SetContentThreads(Threads);
      S.Grep.SetThreadedSearch(Threaded);
      bool Done = false;
      S.Rec.AfterEnd = [&] { Done = true; };
      S.Grep.Execute();
      PumpUntil(Done);
      const V Want = {"file named.md",
                      "found ~/named.md",
                      "dir ~/A/",
                      "file x.txt",
                      "found ~/A/x.txt",
                      "file .hidden.md",
                      "found ~/.hidden.md",
                      "file binary.md",
                      "found ~/binary.md",
                      "finished",
                      "end"};
      EXPECT_EQ(S.Rec.Log, Want) << Threads << " threads, threaded " << Threaded;
      EXPECT_EQ(S.Grep.FoundList()->Count(), 4);
    }
  }
}

// The record of a named file is the walk's: its directory is the path up
// to the last "/", so the path reads as it was given, relative or not;
// the size, attribute and date filters apply, and what cannot be read is
// an error the search goes past.
TEST(FileGrepNamed, ANamedFileIsFilteredAndRecordedAsAWalkedOne) {
  Named S;
  S.Grep.SetResultValues({srsDir, srsFilename, srsSize});
  struct TBack {
    std::string Was = std::filesystem::current_path().string();
    ~TBack() { std::filesystem::current_path(Was); }
  } Back;
  std::filesystem::current_path(S.Tree.Root());
  S.Grep.SetDirs("named.md;./A/x.txt");
  S.Grep.Execute();
  ASSERT_EQ(S.Rec.Records.size(), 2u);
  EXPECT_EQ(S.Rec.Records[0].Dir, "");
  EXPECT_EQ(S.Rec.Records[0].FileName, "named.md");
  EXPECT_EQ(S.Rec.Records[0].Size, 7);
  EXPECT_EQ(S.Rec.Records[1].Dir, "./A/");
  EXPECT_EQ(S.Rec.Records[1].FileName, "x.txt");

  S.Rec.Log.clear();
  S.Grep.SetMinSize(6);
  S.Grep.Execute();
  EXPECT_EQ(S.Rec.Only("found"), V{"found named.md"});

  if (::geteuid() == 0) return;  // root reads anything
  S.Grep.SetMinSize(0);
  S.Grep.SetSearchString("fox");
  ::chmod("named.md", 0);
  S.Rec.Log.clear();
  std::vector<TQVXKTFileError> Errors;
  S.Grep.OnFileError = [&](TObject*, const TQVXKTFileError& E) { Errors.push_back(E); };
  S.Grep.Execute();
  EXPECT_EQ(S.Rec.Only("found"), V{"found ./A/x.txt"});
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].Path, "named.md");
  EXPECT_EQ(Errors[0].Kind, TQVXKTFileErrorKind::CannotOpen);
  EXPECT_EQ(Errors[0].Errno, EACCES);
}

// A pseudo-file reports a size of 0 whatever it holds; one that holds more
// than the content test reads in one go is found by a word that lies only
// past that first read.
TEST(FileGrepNamed, APseudoFileIsSearchedPastItsFirstRead) {
  const std::string Path = "/proc/kallsyms";
  std::ifstream In(Path, std::ios::binary);
  std::string Text{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  if (Text.size() < (size_t(1) << 17)) GTEST_SKIP() << Path << " is not there or short";
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
  // The last symbol whose name is one word and stands nowhere before (the
  // search matches within words).
  std::string Word;
  for (size_t End = Text.size(), Tries = 0; Word.empty() && End > size_t(1) << 16 && Tries < 200; ++Tries) {
    const size_t Start = Text.rfind('\n', End - 2) + 1;
    std::istringstream Fields(Text.substr(Start, End - Start));
    End = Start;
    std::string Address, Kind, Name;
    Fields >> Address >> Kind >> Name;
    if (Name.size() >= 8 &&
        std::all_of(Name.begin(), Name.end(), [](unsigned char C) { return std::isalnum(C) || C == '_'; }) &&
        Text.find(Name) > size_t(1) << 16)
      Word = Name;
  }
  if (Word.empty()) GTEST_SKIP() << "no word of " << Path << " stands only past its first 64 KiB";
  Named S;
  S.Grep.SetDirs(Path);
  S.Grep.SetSearchString(Word);
  S.Grep.Execute();
  EXPECT_EQ(S.Rec.Only("found"), V{"found " + Path}) << Word;
}

// What the caller reads itself: opened only when its content is tested,
// searched by the component's refine, reported through the same events;
// a name that is no path carries the record alone.
TEST(FileGrepNamed, AStreamIsSearchedAsANamedEntry) {
  Named S;
  struct Case {
    const char* Expression;
    const char* Content;  // nullptr: Open cannot give one
    V Log;
    int Opened;
  };
  const Case Cases[] = {
      {"fox", "a fox", {"file (input)", "found (input)"}, 1},
      {"dog", "a fox", {"file (input)"}, 1},
      {"", "a fox", {"file (input)", "found (input)"}, 0},  // no content test: never read
      {"fox", nullptr, {"file (input)", "error (input)"}, 1},
  };
  for (const Case& C : Cases) {
    S.Rec.Log.clear();
    S.Grep.SetSearchString(C.Expression);
    TMemoryStream Content(C.Content != nullptr ? C.Content : "");
    int Opened = 0;
    TQVXKTStreamEntry Entry;
    Entry.Name = "(input)";
    Entry.Open = [&](TQVXKTFileError& Error) -> TStream* {
      ++Opened;
      if (C.Content != nullptr) return &Content;
      Error = QVXKTFileError(TQVXKTFileErrorKind::CannotRead, Entry.Name, "it broke");
      return nullptr;
    };
    S.Grep.SearchStream(Entry);
    EXPECT_EQ(S.Rec.Log, C.Log) << C.Expression;
    EXPECT_EQ(Opened, C.Opened) << C.Expression;
  }
  ASSERT_FALSE(S.Rec.Records.empty());
  EXPECT_EQ(S.Rec.Records.back().Dir, "");
  EXPECT_EQ(S.Rec.Records.back().FileName, "(input)");
  EXPECT_EQ(S.Grep.FoundList()->ToVector(), (V{"(input)", "(input)"}));
}

// A stream entry that is a path (a pipe named on a command line) is
// filtered by what it is before anything is read of it, and recorded as
// a named file.
TEST(FileGrepNamed, AStreamAtAPathIsFilteredBeforeItIsRead) {
  Named S;
  S.Tree.Fifo("pipe");
  S.Grep.SetSearchString("fox");
  TMemoryStream Content("a fox");
  int Opened = 0;
  TQVXKTStreamEntry Entry;
  Entry.Name = S.Tree.Path("pipe");
  Entry.IsPath = true;
  Entry.Open = [&](TQVXKTFileError&) -> TStream* {
    ++Opened;
    return &Content;
  };
  S.Grep.SetMinSize(1);  // a pipe has no size
  S.Grep.SearchStream(Entry);
  EXPECT_EQ(Opened, 0);
  EXPECT_EQ(S.Rec.Log, V{"file pipe"});
  S.Grep.SetMinSize(0);
  S.Grep.SearchStream(Entry);
  EXPECT_EQ(Opened, 1);
  ASSERT_EQ(S.Rec.Records.size(), 1u);
  EXPECT_EQ(S.Rec.Records[0].Dir, S.Tree.Root() + "/");
  EXPECT_EQ(S.Rec.Records[0].FileName, "pipe");

  // Gone: told as a start that is not there.
  S.Rec.Log.clear();
  Entry.Name = S.Tree.Path("gone");
  S.Grep.SearchStream(Entry);
  EXPECT_EQ(S.Rec.Log, V{"error ~/gone"});
}

// A Cancel no search has cleared yet stops a stream before it is read, and
// a threaded search under way refuses one rather than race it.
// A stream copied as it comes services the messages while it is opened
// (a pipe, platform/InputCopy.h): a search cancelled there gives the
// stream up at that pump, with no error and nothing found.
TEST(FileGrepNamed, AStreamCancelledWhileItIsOpenedIsGivenUp) {
  Named S;
  S.Grep.SetSearchString("fox");
  TMemoryStream Content("a fox");
  TQVXKTStreamEntry Entry;
  Entry.Name = "(input)";
  bool PastThePump = false;
  Entry.Open = [&](TQVXKTFileError&) -> TStream* {
    S.Grep.Cancel();
    Application().ProcessMessages();
    PastThePump = true;
    return &Content;
  };
  S.Grep.SearchStream(Entry);
  EXPECT_FALSE(PastThePump);
  EXPECT_EQ(S.Rec.Only("found"), V{});
  EXPECT_EQ(S.Rec.Only("error"), V{});
}

TEST(FileGrepNamed, AStreamWaitsForNoCancelAndNoWorker) {
  Named S;
  TMemoryStream Content("fox");
  TQVXKTStreamEntry Entry;
  Entry.Name = "(input)";
  Entry.Open = [&](TQVXKTFileError&) -> TStream* { return &Content; };
  S.Grep.Cancel();
  S.Grep.SearchStream(Entry);
  EXPECT_TRUE(S.Rec.Log.empty());

  Named T;
  T.In({"A"});
  T.Grep.SetThreadedSearch(true);
  bool Done = false;
  T.Rec.AfterEnd = [&] { Done = true; };
  T.Grep.Execute();
  EXPECT_THROW(T.Grep.SearchStream(Entry), Exception);
  PumpUntil(Done);
  EXPECT_TRUE(Done);
}

}  // namespace
