// A search whose prefilter names the files to examine (KnownFiles) against
// the walk with the same settings, over generated trees: the same files
// examined in the same order, the same records, errors and end events,
// sequential and threaded; directories are reported only where a file is
// examined, and nothing the prefilter names beyond the walk's reach is.
#include "FileSearchFixture.h"
#include "GeneratedTree.h"

#include <qvx/engine/Qvxstrsupp.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>

using namespace qvx;
using qvx::testing::TTempTree;
using V = std::vector<std::string>;

namespace {

// Stands for an index: every file a candidate, and the files it is told to
// name, with the look it took of them (without the creation and access
// times, which an index does not keep) or none.
// Every file a candidate, counting the questions.
class TCountingCandidates : public TQVXKTContentCandidates {
public:
  mutable std::atomic<int> Asked{0};
  bool MayHold(const std::string&, const TSearchRec&) const override {
    ++Asked;
    return true;
  }
};

class TFakePrefilter : public TQVXKTContentPrefilter {
public:
  std::optional<TQVXKTKnownFiles> Named;            // nothing: the search must walk
  std::shared_ptr<TCountingCandidates> Candidates;  // what Begin hands out
  int Begins = 0, Asked = 0;
  std::shared_ptr<const TQVXKTContentCandidates> Begin(const TQVXKTContentKey&) override {
    ++Begins;
    return Candidates;
  }
  std::optional<TQVXKTKnownFiles> KnownFiles(const TQVXKTContentKey& Key, const std::vector<std::string>&,
                                             const TQVXKTWalkSettings&) override {
    ++Asked;
    EXPECT_EQ(Begins, Asked) << "asked before its Begin";
    EXPECT_GT(Key.Code.Count(), 0);
    return Named;
  }
  void Name(const std::string& Path, bool Look) {
    if (!Named) Named.emplace();
    TQVXKTKnownFile F;
    F.Path = Path;
    const size_t Slash = Path.rfind('/');
    if (Look && ReadEntryInfo(Path.substr(0, Slash + 1), Path.substr(Slash + 1), F.Entry)) {
      F.Looked = true;
      F.Entry.CreationTime = TFileTime();
      F.Entry.LastAccessTime = TFileTime();
    }
    Named->Files.push_back(std::move(F));
  }
};

struct TCase {
  const char* Masks;
  const char* Expression;
  const char* Exclude;
  const char* ExcludeDirs;
  bool SkipHidden;
  int32_t MaxDepth;
  bool Recurse;
  int64_t MinSize;
  bool WholeRecord;    // every field, creation and access times too
  bool Dated = false;  // a creation and a modification bound, which every file passes
};

const TCase kCases[] = {
    {"*", "cat", "", "", false, -1, true, 0, false},
    {"*.txt;*;*.txt", "cat OR dog", "", "", false, -1, true, 0, true},
    {"a*;*.md", "NOT bird", "", "", true, -1, true, 0, false},
    {"*", "dog", "*.md;a", "sub;.git", false, -1, true, 4, true},
    {"*;*.TXT", "cat", "", "", true, 2, true, 0, false},
    {"*", "cat OR dog OR bird", "", "", false, -1, false, 0, true},
    {"*.txt", "cat", "", "", false, 0, true, 0, false},
    {"*", "cat OR dog", "", "", false, -1, true, 0, false, true},
};

std::string Describe(const TQVXKTFileRecord& R) {
  std::ostringstream Out;
  Out.precision(17);
  Out << R.Dir << R.FileName << "|" << int(R.Attributes.ToBits()) << R.AttributeText << "|" << R.Size << "|"
      << R.CreateDate << "|" << R.LastAccessDate << "|" << R.LastModifiedDate;
  return Out.str();
}

struct TRun {
  V Log;
  int Dirs = 0;  // every directory reported
};

// One search of Dirs under C; Prefilter nullptr: none. A file event reads
// "file <dir><name>", and one for a directory the walk examined is left
// out. CancelAtFound: Cancel from that OnFound on (1 for the first).
TRun Search(const TCase& C, const std::string& Dirs, TFakePrefilter* Prefilter, int32_t Threads,
            int CancelAtFound = 0) {
  TRun Run;
  TQVXSearchFileGrep G(nullptr);
  G.SetThreadedSearch(false);
  G.SetContentThreads(Threads);
  G.SetIndex(Prefilter);
  G.SetDirs(Dirs);
  G.SetFileMasks(C.Masks);
  G.SetExcludeMasks(C.Exclude);
  G.SetExcludeDirMasks(C.ExcludeDirs);
  G.SetSkipHidden(C.SkipHidden);
  G.SetMaxDepth(C.MaxDepth);
  G.SetRecurseSubDirs(C.Recurse);
  G.SetMinSize(C.MinSize);
  if (C.WholeRecord)
    G.SetResultValues({srsDir, srsFilename, srsAttr, srsSize, srsCreateDate, srsLastAccessDate, srsLastModifiedDate});
  G.SetSearchString(C.Expression);
  if (C.Dated) {
    // Bounds a day before any file of the tree was made.
    TSystemTime St;
    FileTimeToSystemTime(FileTimeToLocalFileTime(FileTimeFromUnix(::time(nullptr) - 86400, 0)), St);
    const TDateTime Bound = EncodeDateTime(St.Year, St.Month, St.Day, St.Hour, St.Minute, St.Second, 0);
    G.CreatedAfter()->SetDateTime(Bound);
    G.ModifiedAfter()->SetDateTime(Bound - 1);
    G.SetCheckDates({scdCreateAfter, scdModifiedAfter});
  }
  std::string Dir;
  int Found = 0;
  G.OnDirChange = [&](TObject*, const std::string& D) {
    Dir = D;
    ++Run.Dirs;
    Run.Log.push_back("dir " + D);
  };
  G.OnFileChange = [&](TObject*, const std::string& N) {
    struct stat St {};
    if (::lstat((Dir + N).c_str(), &St) != 0 || !S_ISDIR(St.st_mode)) Run.Log.push_back("file " + Dir + N);
  };
  G.OnFound = [&](TObject*, PQVXKTFileRecord R) {
    Run.Log.push_back("found " + Describe(*R));
    if (CancelAtFound > 0 && ++Found >= CancelAtFound) G.Cancel();
  };
  G.OnFileError = [&](TObject*, const TQVXKTFileError& E) { Run.Log.push_back("error " + E.Message); };
  G.OnFinished = [&](TObject*) { Run.Log.push_back("finished"); };
  G.OnCancel = [&](TObject*) { Run.Log.push_back("cancel"); };
  G.OnEnd = [&](TObject*) { Run.Log.push_back("end"); };
  G.Execute();
  for (const std::string& P : G.FoundList()->ToVector()) Run.Log.push_back("list " + P);
  return Run;
}

// The walk's log as a search that examines named files gives it: only the
// directories a file is examined in are reported (and a directory to start
// from that is not there, with its error).
V WithoutEmptyDirs(const V& Log) {
  V Out;
  for (size_t I = 0; I < Log.size(); ++I)
    if (Log[I].rfind("dir ", 0) != 0 ||
        (I + 1 < Log.size() && (Log[I + 1].rfind("file ", 0) == 0 || Log[I + 1].rfind("error ", 0) == 0)))
      Out.push_back(Log[I]);
  return Out;
}

V Only(const V& Log, const std::string& Prefix) {
  V Out;
  for (const std::string& L : Log)
    if (L.rfind(Prefix, 0) == 0) Out.push_back(L);
  return Out;
}

// A generated tree with times the searches leave alone, an unreadable file
// where that can be had, and a second tree beside it.
struct TKnownTree {
  TTempTree T;
  V Files;  // relative to the root

  TKnownTree() {
    testing_support::GenerateTree(T, 5);
    T.File("sub/deep/cat.txt", "cat and dog\n");
    if (::geteuid() != 0) {
      T.File("sub/locked.txt", "cat\n");
      ::chmod(T.Path("sub/locked.txt").c_str(), 0000);
    }
    // Access times later than the write and status-change times, so that
    // under relatime reading a file leaves its record alone.
    const time_t Now = ::time(nullptr);
    const timespec Times[2] = {{Now + 600, 0}, {Now - 7200, 0}};
    for (const auto& E : std::filesystem::recursive_directory_iterator(T.Root()))
      if (!E.is_symlink()) ::utimensat(AT_FDCWD, E.path().c_str(), Times, AT_SYMLINK_NOFOLLOW);
    Files = testing_support::TreeFiles(T);
  }

  // Names every file of the tree as Spelling + its relative path, and the
  // noise: a file that is gone, files outside the tree.
  void NameAll(TFakePrefilter& P, const std::string& Spelling, bool Look) const {
    for (const std::string& F : Files) P.Name(Spelling + F, Look);
    P.Name(Spelling + "sub/gone.md", false);
    P.Name("/nowhere/a.txt", false);
    P.Name(T.Root() + "-other/a.txt", false);
  }
};

}  // namespace

TEST(KnownFiles, ExaminedAsTheWalkExaminesThem) {
  TKnownTree K;
  const std::string Root = K.T.Root();
  const std::string Dirs = Root + ";" + Root + "/sub/;" + Root + "/missing";
  for (const TCase& C : kCases) {
    const TRun Walk = Search(C, Dirs, nullptr, 1);
    const V Want = WithoutEmptyDirs(Walk.Log);
    for (const bool Look : {false, true})
      for (const int32_t Threads : {1, 4}) {
        SCOPED_TRACE(std::string(C.Masks) + " / " + C.Expression + (Look ? ", looked" : "") + ", " +
                     std::to_string(Threads) + " threads");
        TFakePrefilter P;
        K.NameAll(P, Root + "/", Look);
        const TRun Known = Search(C, Dirs, &P, Threads);
        EXPECT_EQ(P.Asked, 1);
        EXPECT_EQ(Known.Log, Want);
        if (C.MaxDepth != 0) {
          EXPECT_FALSE(Only(Known.Log, "found").empty());
        }
      }
  }
}

// Only the files that may pass named, as an index names its candidates:
// the same files found, the same errors.
TEST(KnownFiles, CandidatesAloneFindWhatTheWalkFinds) {
  TKnownTree K;
  const std::string Root = K.T.Root();
  const TCase C = kCases[1];
  const TRun Walk = Search(C, Root, nullptr, 1);
  TFakePrefilter P;
  for (const std::string& F : K.Files) {
    std::string Text;
    if (std::filesystem::is_regular_file(K.T.Path(F))) {
      std::ifstream In(K.T.Path(F));
      Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    // What cannot be read is a candidate: nothing is known of it.
    if (::access(K.T.Path(F).c_str(), R_OK) != 0 || Text.find("cat") != std::string::npos ||
        Text.find("dog") != std::string::npos)
      P.Name(Root + "/" + F, true);
  }
  for (const int32_t Threads : {1, 3}) {
    const TRun Known = Search(C, Root, &P, Threads);
    EXPECT_EQ(Only(Known.Log, "found"), Only(Walk.Log, "found"));
    EXPECT_EQ(Only(Known.Log, "error"), Only(Walk.Log, "error"));
    EXPECT_EQ(Only(Known.Log, "list"), Only(Walk.Log, "list"));
    EXPECT_LT(Known.Dirs, Walk.Dirs);
  }
}

// Dirs spelt relative, "." and "./x": the prefilter names files as the walk
// forms their paths from them.
TEST(KnownFiles, RelativeDirs) {
  TKnownTree K;
  const std::string Was = std::filesystem::current_path().string();
  struct TBack {
    std::string Was;
    ~TBack() { std::filesystem::current_path(Was); }
  } Back{Was};
  std::filesystem::current_path(K.T.Root());
  const TCase& C = kCases[0];
  for (const auto& [Dirs, Spelling] :
       std::vector<std::pair<std::string, std::string>>{{".", "./"}, {"./sub", "./"}, {"sub/;deep", ""}}) {
    TFakePrefilter P;
    K.NameAll(P, Spelling, true);
    EXPECT_EQ(Search(C, Dirs, &P, 2).Log, WithoutEmptyDirs(Search(C, Dirs, nullptr, 1).Log)) << Dirs;
  }
}

// A prefilter that names nothing leaves the walk as it is.
TEST(KnownFiles, NothingNamedWalks) {
  TKnownTree K;
  const std::string Root = K.T.Root();
  for (const int32_t Threads : {1, 4}) {
    TFakePrefilter P;
    EXPECT_EQ(Search(kCases[3], Root, &P, Threads).Log, Search(kCases[3], Root, nullptr, 1).Log);
    EXPECT_EQ(P.Asked, 1);
  }
}

// A prefilter that rules out nothing and asks to be left out is: the
// search walks as one without it, and its candidates are asked nothing.
TEST(KnownFiles, AScanAnswerWalksWithoutThePrefilter) {
  TKnownTree K;
  const std::string Root = K.T.Root();
  for (const int32_t Threads : {1, 4}) {
    TFakePrefilter P;
    P.Named.emplace();
    P.Named->Scan = true;
    P.Candidates = std::make_shared<TCountingCandidates>();
    EXPECT_EQ(Search(kCases[3], Root, &P, Threads).Log, Search(kCases[3], Root, nullptr, 1).Log);
    EXPECT_EQ(P.Candidates->Asked.load(), 0);
  }
}

TEST(KnownFiles, CancelEndsTheSearchAtTheNextFile) {
  TKnownTree K;
  const std::string Root = K.T.Root();
  const TCase& C = kCases[2];
  for (const int32_t Threads : {1, 4}) {
    TFakePrefilter P;
    K.NameAll(P, Root + "/", true);
    const V Walk = Search(C, Root, nullptr, 1, 2).Log;
    const V Known = Search(C, Root, &P, Threads, 2).Log;
    EXPECT_EQ(Only(Known, "found"), Only(Walk, "found"));
    EXPECT_EQ(Only(Known, "found").size(), 2u);
    EXPECT_EQ(Only(Known, "cancel").size(), 1u);
    EXPECT_TRUE(Only(Known, "finished").empty());
  }
}

// More files than the workers may run ahead of the search: they wait for
// it and go on, and a cancel ends them wherever they are.
TEST(KnownFiles, MoreFilesThanTheWindow) {
  TTempTree T;
  TFakePrefilter P;
  for (int I = 0; I < 1500; ++I) {
    const std::string Rel = "d" + std::to_string(I % 3) + "/f" + std::to_string(I) + (I % 4 ? ".txt" : ".md");
    T.File(Rel, I % 5 ? "cat\n" : "dog\n");
    P.Name(T.Path(Rel), I % 2 == 0);
  }
  const TCase C = {"*.txt;f1*", "cat", "", "", false, -1, true, 0, false};
  for (const int CancelAt : {0, 300}) {
    const V Walk = WithoutEmptyDirs(Search(C, T.Root(), nullptr, 1, CancelAt).Log);
    for (const int32_t Threads : {2, 8}) {
      const V Known = Search(C, T.Root(), &P, Threads, CancelAt).Log;
      if (CancelAt == 0) {
        EXPECT_EQ(Known, Walk) << Threads << " threads";
      } else {
        EXPECT_EQ(Only(Known, "found"), Only(Walk, "found")) << Threads << " threads";
        EXPECT_EQ(Only(Known, "found").size(), 300u);
      }
    }
  }
}
