// TQVXFileIndex: a search through the index gives exactly the events of a
// scan, before and after the tree changes and before and after a refresh,
// over ASCII, other scripts in either case and invalid UTF-8; every pair of
// Unicode's simple case folding is found from either side; the index rules
// files out at all, and only for the text model and encoding it was made
// for; its file is refused when foreign, newer, damaged, busy or not
// writable, and made anew when older.
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/QVXSearchFileGrep.h>
#include <qvx/index/FileIndex.h>
#include <qvx/index/internal/IndexStore.h>
#include <qvx/index/internal/TrigramQuery.h>
#include <qvx/platform/LongPath.h>
#include <qvx/platform/Utf8.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/language/QVXREFINELEX.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "filesearch/FileSearchFixture.h"
#include "support/DeepTree.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/wait.h>

namespace qvx {
namespace {

using testing::TTempTree;

// Beyond ASCII: letters in both cases, one (KELVIN SIGN) that folds to
// ASCII, a cut sequence and bytes no sequence begins with (which, first in
// a file, make it look like UTF-16).
const char* const kWords[] = {"cat",
                              "dog",
                              "bird",
                              "fish",
                              "the",
                              "Cat",
                              "DOG",
                              "x",
                              "catfish",
                              "\xE9t\xE9",
                              "\u00C4rger",
                              "\u00E4RGER",
                              "\u041C\u0418\u0420",
                              "\u043C\u0438\u0440",
                              "\u212Aelvin",
                              "caf\xC3",
                              "\xFF\xFE"
                              "cat"};

// Zero to nine words, so an empty file is among the possible contents. One separator in four is a
// line end.
std::string Content(std::mt19937& Rng) {
  std::string S;
  const int N = static_cast<int>(Rng() % 10);
  for (int I = 0; I < N; ++I) S += std::string(kWords[Rng() % std::size(kWords)]) + (Rng() % 4 ? " " : "\n");
  return S;
}

// Old modification times, and access times ahead of them so that reading a
// file leaves them alone (relatime): the index trusts such files, and the
// records read alike before and after.
void Age(const TTempTree& T, const std::string& Rel, int64_t WriteTime) {
  const int64_t Now = ::time(nullptr);
  // utimensat takes the access time first, then the modification time. Setting them moves the
  // status-change time to now, and no call here can set that back; the rewritten file in the first
  // test relies on it.
  timespec Ts[2] = {{static_cast<time_t>(Now + 600), 0}, {static_cast<time_t>(WriteTime), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, T.Path(Rel).c_str(), Ts, AT_SYMLINK_NOFOLLOW), 0);
}

// Changes the files of T's "tree" in every way a refresh must notice: one
// changed, one added, one removed, one renamed, and one rewritten with the
// same size and modification time (which only the status-change time
// tells).
void ChangeEveryWay(TTempTree& T, std::mt19937& Rng, int64_t Old) {
  std::vector<std::string> Present;
  for (const auto& E : std::filesystem::recursive_directory_iterator(T.Path("tree")))
    if (E.is_regular_file()) Present.push_back(E.path().string().substr(T.Root().size() + 1));
  std::sort(Present.begin(), Present.end());
  ASSERT_GE(Present.size(), 6U);
  ::usleep(20000);
  T.File(Present[0], "a cat and a dog, changed " + Content(Rng));
  T.File("tree/new.txt", "a new cat, a new bird");
  Age(T, "tree/new.txt", Old);
  std::filesystem::remove(T.Path(Present[1]));
  std::filesystem::rename(T.Path(Present[2]), T.Path("tree/renamed.txt"));
  struct stat St {};
  ASSERT_EQ(::stat(T.Path(Present[3]).c_str(), &St), 0);
  std::string Same(static_cast<size_t>(St.st_size), 'q');
  if (Same.size() >= 3) Same.replace(0, 3, "cat");
  T.File(Present[3], Same);
  Age(T, Present[3], St.st_mtim.tv_sec);
}

// Search and Refresh both go through here, so the index covers the same directories and masks as
// the searches compared with it.
void Configure(TQVXSearchFileGrep& G, const std::string& Dirs, const std::string& Expression, int Threads,
               bool MatchCase) {
  G.SetThreadedSearch(false);
  G.SetInvalidSearchStringDialog(false);
  G.SetDirs(Dirs);
  G.SetFileMasks("*.txt;*");
  G.SetContentThreads(Threads);
  G.SetResultValues({srsDir, srsFilename, srsAttr, srsSize, srsCreateDate, srsLastModifiedDate});
  G.SearchOptions()->SetMatchCase(MatchCase);
  G.SetSearchString(Expression);
}

// The index as the search sees it, counting the files it rules out.
class TCounting : public TQVXKTContentPrefilter {
public:
  // Keeps a reference only: the index must outlive this object.
  explicit TCounting(TQVXFileIndex& Index) : FIndex(Index) {}
  std::shared_ptr<const TQVXKTContentCandidates> Begin(const TQVXKTContentKey& Key) override {
    auto Inner = FIndex.Begin(Key);
    // A null answer means that the index cannot narrow the search. It is passed on as null, since
    // a wrapper around it would have no Inner to ask.
    return Inner ? std::make_shared<TWrapped>(Inner, RuledOut) : nullptr;
  }
  // Atomic because the searches run with up to three content threads, which may ask MayHold at the
  // same time.
  std::atomic<int> RuledOut{0};

private:
  // Shares ownership of the inner candidates but only refers to the counter, so the TCounting must
  // outlive each object its Begin gave out.
  struct TWrapped : TQVXKTContentCandidates {
    TWrapped(std::shared_ptr<const TQVXKTContentCandidates> I, std::atomic<int>& C) : Inner(std::move(I)), Count(C) {}
    bool MayHold(const std::string& Path, const TSearchRec& Entry) const override {
      const bool May = Inner->MayHold(Path, Entry);
      if (!May) ++Count;
      return May;
    }
    std::shared_ptr<const TQVXKTContentCandidates> Inner;
    std::atomic<int>& Count;
  };
  TQVXFileIndex& FIndex;
};

// What a search sets beyond Configure: its masks, filters, depth.
using TNarrowing = std::function<void(TQVXSearchFileGrep&)>;

std::vector<std::string> Search(const std::string& Root, const std::string& Expression, int Threads, bool MatchCase,
                                TQVXKTContentPrefilter* Index, const TNarrowing& Narrow = {}) {
  TQVXSearchFileGrep G(nullptr);
  Configure(G, Root, Expression, Threads, MatchCase);
  if (Narrow) Narrow(G);
  G.SetIndex(Index);
  testing_support::TRecorder R;
  R.Root = Root;
  R.Attach(G);
  G.Execute();
  for (const TQVXKTFileRecord& Rec : R.Records)
    R.Log.push_back("record " + Rec.FileName + " " + std::to_string(Rec.Size) + " " + Rec.AttributeText + " " +
                    std::to_string(Rec.LastModifiedDate));
  return R.Log;
}

// The expression does not limit what is indexed: RulesOutOnlyFilesItTrusts refreshes through here
// and counts three files, two of which hold no "cat".
TQVXKTIndexProgress Refresh(TQVXFileIndex& Index, const std::string& Dirs) {
  TQVXSearchFileGrep G(nullptr);
  Configure(G, Dirs, "cat", 1, false);
  return Index.Refresh(G);
}

const char* const kExpressions[] = {"cat",
                                    "cat AND dog",
                                    "cat OR bird",
                                    "NOT dog",
                                    "c*t",
                                    "\"the cat\"",
                                    "cat NEAR dog",
                                    "fish",
                                    "dog -cat",
                                    "x",
                                    "catf*h",
                                    "(cat | fish) AND bird",
                                    "\xC9T\xC9",
                                    "DOG AND NOT bird",
                                    "\"\u00E4rger\"",
                                    "\"\u041C\u0418\u0420\" AND cat",
                                    "\"\u043C\u0438\u0440\" OR kelvin",
                                    "\"\u00C4rg*\"",
                                    "\"caf\xC3\"",
                                    "\"\xFF\xFE\x63\x61t\" OR dog"};

// Identical logs, and the index did rule files out.
void ExpectSameAsScan(const std::string& Root, TQVXFileIndex& Index, const std::string& When) {
  // One counter for all 14 expressions, two thread counts and both case settings, 56 comparisons
  // in all, because a single expression may well rule out nothing.
  TCounting Counting(Index);
  for (const char* Expr : kExpressions)
    for (const int Threads : {1, 3})
      for (const bool MatchCase : {false, true}) {
        SCOPED_TRACE(When + ": '" + Expr + "', " + std::to_string(Threads) + " threads, match case " +
                     std::to_string(MatchCase));
        // The logs are compared as vectors, so the order of events counts as well. A mismatch
        // leaves this helper at once, and the count below is then not checked.
        ASSERT_EQ(Search(Root, Expr, Threads, MatchCase, &Counting), Search(Root, Expr, Threads, MatchCase, nullptr));
      }
  // Equal logs alone would also come from an index that passes every file; this shows that it did
  // some work.
  EXPECT_GT(Counting.RuledOut.load(), 0) << When;
}

// A search through Index that notes what it sees, then the update after
// it, configured alike; answers the search's log.
std::vector<std::string> SearchAndUpdate(TQVXFileIndex& Index, const std::string& Dirs, const std::string& Expression,
                                         const TNarrowing& Narrow, TQVXKTIndexProgress* Progress = nullptr) {
  Index.StartRecord();
  std::vector<std::string> Log = Search(Dirs, Expression, 3, false, &Index, Narrow);
  TQVXSearchFileGrep G(nullptr);
  Configure(G, Dirs, Expression, 1, false);
  if (Narrow) Narrow(G);
  const TQVXKTIndexProgress P = Index.RefreshFromRecord(G);
  if (Progress) *Progress = P;
  return Log;
}

struct TNarrowSearch {
  std::string Name, Dir;
  TNarrowing Narrow;
};

// Searches of Root's tree whose walks differ from a refresh's (Configure)
// in each way a walk can: masks, a subfolder, exclusions, depth, size; the
// last examines every path the refresh's does.
std::vector<TNarrowSearch> NarrowSearches(const std::string& Root) {
  return {
      {"masks", Root, [](TQVXSearchFileGrep& G) { G.SetFileMasks("f1*"); }},
      {"subfolder", Root + "/d1", {}},
      {"exclusion", Root, [](TQVXSearchFileGrep& G) { G.SetExcludeMasks("*2.txt"); }},
      {"depth", Root, [](TQVXSearchFileGrep& G) { G.SetMaxDepth(1); }},
      {"size", Root, [](TQVXSearchFileGrep& G) { G.SetMinSize(20); }},
  };
}

std::vector<std::string> IndexedPaths(const std::string& File) {
  std::vector<std::string> Paths;
  sqlite3* Db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(File.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* S = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(Db, "SELECT path FROM files", -1, &S, nullptr), SQLITE_OK);
  while (sqlite3_step(S) == SQLITE_ROW)
    Paths.emplace_back(reinterpret_cast<const char*>(sqlite3_column_blob(S, 0)), sqlite3_column_bytes(S, 0));
  sqlite3_finalize(S);
  sqlite3_close(Db);
  return Paths;
}

TEST(FileIndex, SearchesThroughTheIndexGiveTheEventsOfAScan) {
  for (uint32_t Seed = 1; Seed <= 6; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::mt19937 Rng(Seed);
    TTempTree T;
    const int64_t Old = ::time(nullptr) - 86400;
    std::vector<std::string> Files;
    for (int I = 0; I < 40; ++I) {
      const std::string Rel = "d" + std::to_string(Rng() % 4) + "/f" + std::to_string(I) + ".txt";
      T.File(Rel, Content(Rng));
      Age(T, Rel, Old);
      Files.push_back(Rel);
    }
    const std::string Root = T.Path("tree");
    std::filesystem::rename(T.Path("d0"), T.Path("tree"));
    for (const char* D : {"d1", "d2", "d3"})
      if (std::filesystem::exists(T.Path(D))) std::filesystem::rename(T.Path(D), T.Path(std::string("tree/") + D));

    TQVXFileIndex Index(nullptr);
    Index.SetFileName(T.Path("index.db"));
    const TQVXKTIndexProgress First = Refresh(Index, Root);
    EXPECT_EQ(First.ToRead, First.Files);
    EXPECT_EQ(Refresh(Index, Root).ToRead, 0);
    ExpectSameAsScan(Root, Index, "fresh");

    ASSERT_NO_FATAL_FAILURE(ChangeEveryWay(T, Rng, Old));
    ExpectSameAsScan(Root, Index, "changed, not refreshed");
    const TQVXKTIndexProgress Again = Refresh(Index, Root);
    EXPECT_EQ(Again.ToRead, 4);   // changed, new, renamed, rewritten
    EXPECT_EQ(Again.Removed, 2);  // removed, renamed away
    ExpectSameAsScan(Root, Index, "refreshed");

    // Searches whose directories and filters are not the scope's, each
    // updating the index after it, over a tree changed again.
    ASSERT_NO_FATAL_FAILURE(ChangeEveryWay(T, Rng, Old));
    for (const auto& [Name, Dir, Narrow] : NarrowSearches(Root)) {
      SCOPED_TRACE(Name);
      EXPECT_EQ(SearchAndUpdate(Index, Dir, "cat OR dog", Narrow),
                Search(Dir, "cat OR dog", 3, false, nullptr, Narrow));
    }
    ExpectSameAsScan(Root, Index, "after narrower searches");
    // The last of them examined every path: nothing gone stays indexed.
    for (const std::string& Path : IndexedPaths(T.Path("index.db"))) EXPECT_TRUE(std::filesystem::exists(Path)) << Path;
    Refresh(Index, Root);
    ExpectSameAsScan(Root, Index, "refreshed after narrower searches");
  }
}

// The update after a search neither shrinks the index to what the search's
// filters reached nor grows it beyond its scope: after a build, searches
// by other masks, a subfolder and the scope's own walk read nothing and
// keep every file; files outside the scope are searched, never added; and
// a refresh with the wider filters widens the scope.
TEST(FileIndex, SearchesNeitherShrinkNorGrowTheIndexsScope) {
  TTempTree T;
  const int64_t Old = ::time(nullptr) - 86400;
  for (const char* Rel : {"t/a.c", "t/a.h", "t/sub/b.c", "t/sub/b.h", "t/sub/deep/c.c", "t/notes.txt"}) {
    T.File(Rel, std::string("a cat in ") + Rel);
    Age(T, Rel, Old);
  }
  const std::string Root = T.Path("t");
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  auto Masks = [](const char* M) { return [M](TQVXSearchFileGrep& G) { G.SetFileMasks(M); }; };
  {
    TQVXSearchFileGrep G(nullptr);
    Configure(G, Root, "cat", 1, false);
    G.SetFileMasks("*.c;*.h");
    EXPECT_EQ(Index.Refresh(G).ToRead, 5);
  }
  const TNarrowSearch Searches[] = {{"*.c", Root, Masks("*.c")},
                                    {"*.h", Root, Masks("*.h")},
                                    {"subfolder", T.Path("t/sub"), Masks("*.c;*.h")},
                                    {"the scope's own", Root, Masks("*.c;*.h")},
                                    {"beyond the scope", Root, Masks("*")}};
  for (int I = 0; I < 10; ++I) {
    const TNarrowSearch& S = Searches[I % std::size(Searches)];
    SCOPED_TRACE(std::to_string(I) + ": " + S.Name);
    TQVXKTIndexProgress P;
    EXPECT_EQ(SearchAndUpdate(Index, S.Dir, "cat", S.Narrow, &P), Search(S.Dir, "cat", 3, false, nullptr, S.Narrow));
    EXPECT_EQ(P.ToRead, 0);
    EXPECT_EQ(P.Read, 0);
    EXPECT_EQ(P.Removed, 0);
    EXPECT_EQ(Index.FileCount(), 5);
  }
  // A file the scope holds that a narrower search finds new is added; one
  // it proves gone is dropped; one it passed over stays.
  T.File("t/sub/new.c", "a new cat");
  Age(T, "t/sub/new.c", Old);
  std::filesystem::remove(T.Path("t/sub/b.c"));
  SearchAndUpdate(Index, T.Path("t/sub"), "cat", Masks("*.c"));
  std::vector<std::string> Paths = IndexedPaths(T.Path("i.db"));
  std::sort(Paths.begin(), Paths.end());
  EXPECT_EQ(Paths, (std::vector<std::string>{T.Path("t/a.c"), T.Path("t/a.h"), T.Path("t/sub/b.h"),
                                             T.Path("t/sub/deep/c.c"), T.Path("t/sub/new.c")}));
  // Widened by a refresh of its own.
  TQVXSearchFileGrep G(nullptr);
  Configure(G, Root, "cat", 1, false);
  G.SetFileMasks("*");
  EXPECT_EQ(Index.Refresh(G).ToRead, 1);
  EXPECT_EQ(Index.FileCount(), 6);
}

void Sql(const std::string& File, const char* Statement);

// The index file's content as far as it answers: each file's identity, and
// the files each expression's trigrams let through.
std::vector<std::string> Dump(const std::string& File) {
  std::vector<std::string> Out;
  sqlite3* Db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(File.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* S = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(Db, "SELECT path, size, mtime, ctime, inode, device FROM files ORDER BY path", -1, &S,
                               nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(Db);
  while (sqlite3_step(S) == SQLITE_ROW) {
    std::string Row;
    for (int C = 0; C < sqlite3_column_count(S); ++C)
      Row += std::string(reinterpret_cast<const char*>(sqlite3_column_blob(S, C)), sqlite3_column_bytes(S, C)) + " ";
    Out.push_back(Row);
  }
  sqlite3_finalize(S);
  sqlite3_close(Db);
  TQVXKTIndexStore Store(File, false, 5000);
  TQVXKTIndexReading Reading(Store);
  const auto Files = Store.LoadFiles();
  TQVXRefine Compiler(nullptr);
  for (const char* Expr : kExpressions) {
    Compiler.ParseTemplate(Expr);
    const std::optional<TQVXKTIdSet> Ids = Reading.Candidates(QVXKTTrigramQueryOf(*Compiler.Code()));
    if (!Ids) continue;
    Out.push_back(std::string("match ") + Expr);
    std::vector<std::string> Paths;
    for (const TQVXKTIndexedFile& F : Files->Files)
      if (Ids->Contains(F.Id)) Paths.emplace_back(Files->PathOf(F));
    std::sort(Paths.begin(), Paths.end());
    Out.insert(Out.end(), Paths.begin(), Paths.end());
  }
  Reading.End();
  return Out;
}

// "Search, then refresh from what the search saw" leaves the index as
// "refresh, then search" does, over every kind of change, with the
// search's tests on several threads; and the searches through either stay
// a scan's.
TEST(FileIndex, ARefreshFromASearchsRecordEqualsARefreshOfItsOwn) {
  for (uint32_t Seed = 1; Seed <= 3; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::mt19937 Rng(Seed);
    TTempTree T;
    const int64_t Old = ::time(nullptr) - 86400;
    for (int I = 0; I < 40; ++I) {
      const std::string Rel = "tree/d" + std::to_string(Rng() % 4) + "/f" + std::to_string(I) + ".txt";
      T.File(Rel, Content(Rng));
      Age(T, Rel, Old);
    }
    const std::string Root = T.Path("tree");
    TQVXFileIndex Own(nullptr), Recorded(nullptr);
    Own.SetFileName(T.Path("own.db"));
    Recorded.SetFileName(T.Path("recorded.db"));
    // The first one builds the index from nothing.
    Refresh(Own, Root);
    Recorded.StartRecord();
    Search(Root, "cat OR fish", 3, false, &Recorded);
    {
      TQVXSearchFileGrep G(nullptr);
      Configure(G, Root, "cat", 1, false);
      const TQVXKTIndexProgress P = Recorded.RefreshFromRecord(G);
      EXPECT_EQ(P.Files, 40);
      EXPECT_EQ(P.ToRead, 40);
    }
    Own.Close();
    Recorded.Close();
    ASSERT_EQ(Dump(T.Path("recorded.db")), Dump(T.Path("own.db")));

    ASSERT_NO_FATAL_FAILURE(ChangeEveryWay(T, Rng, Old));

    const TQVXKTIndexProgress Walked = Refresh(Own, Root);
    const std::vector<std::string> Scan = Search(Root, "dog AND NOT bird", 3, true, nullptr);
    EXPECT_EQ(Search(Root, "dog AND NOT bird", 3, true, &Own), Scan);
    Recorded.StartRecord();
    EXPECT_EQ(Search(Root, "dog AND NOT bird", 3, true, &Recorded), Scan);
    TQVXSearchFileGrep G(nullptr);
    Configure(G, Root, "cat", 1, false);
    const TQVXKTIndexProgress FromRecord = Recorded.RefreshFromRecord(G);
    EXPECT_EQ(FromRecord.Files, Walked.Files);
    EXPECT_EQ(FromRecord.ToRead, 4);  // changed, new, renamed, rewritten
    EXPECT_EQ(FromRecord.ToRead, Walked.ToRead);
    EXPECT_EQ(FromRecord.Removed, Walked.Removed);
    Own.Close();
    Recorded.Close();
    ASSERT_EQ(Dump(T.Path("recorded.db")), Dump(T.Path("own.db")));
    ExpectSameAsScan(Root, Recorded, "refreshed from a record");

    // Another writer brings the index up to date between the search and
    // its refresh: what the search's candidates looked up is of files the
    // index no longer holds as they were, and the refresh looks again.
    ASSERT_NO_FATAL_FAILURE(ChangeEveryWay(T, Rng, Old));
    Recorded.StartRecord();
    EXPECT_EQ(Search(Root, "cat OR fish", 3, false, &Recorded), Search(Root, "cat OR fish", 3, false, nullptr));
    {
      TQVXFileIndex Other(nullptr);
      Other.SetFileName(T.Path("recorded.db"));
      EXPECT_GT(Refresh(Other, Root).ToRead, 0);
    }
    const TQVXKTIndexProgress AfterOther = Recorded.RefreshFromRecord(G);
    const TQVXKTIndexProgress Again = Refresh(Own, Root);
    EXPECT_EQ(AfterOther.Files, Again.Files);
    EXPECT_EQ(AfterOther.Removed, 0);
    Own.Close();
    Recorded.Close();
    ASSERT_EQ(Dump(T.Path("recorded.db")), Dump(T.Path("own.db")));
  }
}

// Files read again or gone leave their ids dead in the postings; once the
// dead outnumber the live, the refresh merges them away without reading
// any file again, and the index answers as a scan does.
TEST(FileIndex, ManyDeadIdsAreMergedAwayWithoutReadingAgain) {
  TTempTree T;
  const int64_t Old = ::time(nullptr) - 86400;
  for (const char* Rel : {"t/a.txt", "t/b.txt", "t/c.txt", "t/d.txt", "t/e.txt"}) {
    T.File(Rel, std::string("a cat in ") + Rel);
    Age(T, Rel, Old);
  }
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  EXPECT_EQ(Refresh(Index, T.Path("t")).ToRead, 5);
  auto Counts = [&] {
    Index.Close();
    TQVXKTIndexStore Store(T.Path("i.db"), false, 5000);
    TQVXKTIndexReading Reading(Store);
    return std::pair(Store.SegmentCount(), Store.DeadCount());
  };
  // Two read again (dead: 2 of 5), then two more and one gone (5 of 4).
  for (const char* Rel : {"t/a.txt", "t/b.txt"}) {
    T.File(Rel, "a dog");
    Age(T, Rel, Old);
  }
  EXPECT_EQ(Refresh(Index, T.Path("t")).ToRead, 2);
  EXPECT_EQ(Counts(), (std::pair<int64_t, int64_t>(2, 2)));
  for (const char* Rel : {"t/c.txt", "t/d.txt"}) {
    T.File(Rel, "a bird");
    Age(T, Rel, Old);
  }
  std::filesystem::remove(T.Path("t/e.txt"));
  const TQVXKTIndexProgress P = Refresh(Index, T.Path("t"));
  EXPECT_EQ(P.ToRead, 2);
  EXPECT_EQ(P.Removed, 1);
  EXPECT_EQ(Counts(), (std::pair<int64_t, int64_t>(1, 0)));
  EXPECT_EQ(Index.FileCount(), 4);
  ExpectSameAsScan(T.Path("t"), Index, "merged");
}

// A file named among the directories is searched by itself, never through
// the index: a refresh passes over it without an error (it is no directory
// to list) and indexes nothing of it, and the search through the index
// gives the scan's events.
TEST(FileIndex, AFileNamedAmongTheDirectoriesIsLeftToTheSearch) {
  TTempTree T;
  const int64_t Old = ::time(nullptr) - 86400;
  T.File("t/a.txt", "a cat");
  T.File("t/b.txt", "a dog");
  T.File("named.txt", "a cat named");
  for (const char* Rel : {"t/a.txt", "t/b.txt", "named.txt"}) Age(T, Rel, Old);
  const std::string Dirs = T.Path("t") + ";" + T.Path("named.txt");
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  TQVXSearchFileGrep G(nullptr);
  Configure(G, Dirs, "cat", 1, false);
  std::vector<std::string> Errors;
  G.OnFileError = [&](TObject*, const TQVXKTFileError& E) { Errors.push_back(E.Path + ": " + E.Reason); };
  EXPECT_EQ(Index.Refresh(G).ToRead, 2);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(Index.FileCount(), 2);
  for (const int Threads : {1, 3}) {
    const std::vector<std::string> Scan = Search(Dirs, "cat", Threads, false, nullptr);
    EXPECT_EQ(Search(Dirs, "cat", Threads, false, &Index), Scan);
    EXPECT_NE(std::find_if(Scan.begin(), Scan.end(),
                           [](const std::string& L) { return L.find("named.txt") != std::string::npos; }),
              Scan.end());
  }
}

// Below a path longer than the system lets one name, files are read into
// the index as anywhere else (and so ruled out where they hold no term),
// and a search through the index finds what the scan finds.
TEST(FileIndex, FilesBelowAPathLongerThanTheSystemsLimitAreIndexed) {
  TTempTree T;
  T.File("t/a.txt", "a dog");
  testing::TDeepTree Deep(T.Path("t"), PATH_MAX / 2 + 50);
  Deep.Write("with.txt", "a cat sat");
  Deep.Write("without.txt", "a dog sat");
  const int64_t Old = ::time(nullptr) - 86400;
  Age(T, "t/a.txt", Old);
  for (const char* Name : {"with.txt", "without.txt"}) {
    const int Fd = OpenLongPath(Deep.Bottom() + Name, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    const timespec Ts[2] = {{static_cast<time_t>(::time(nullptr) + 600), 0}, {static_cast<time_t>(Old), 0}};
    EXPECT_EQ(::futimens(Fd, Ts), 0);
    ::close(Fd);
  }
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  TQVXSearchFileGrep G(nullptr);
  Configure(G, T.Path("t"), "cat", 1, false);
  std::vector<std::string> Errors;
  G.OnFileError = [&](TObject*, const TQVXKTFileError& E) { Errors.push_back(E.Path + ": " + E.Reason); };
  EXPECT_EQ(Index.Refresh(G).ToRead, 3);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(Index.FileCount(), 3);
  for (const int Threads : {1, 3}) {
    TCounting Counting(Index);
    const std::vector<std::string> Scan = Search(T.Path("t"), "cat", Threads, false, nullptr);
    EXPECT_EQ(Search(T.Path("t"), "cat", Threads, false, &Counting), Scan);
    EXPECT_EQ(Counting.RuledOut.load(), 2) << Threads;
    EXPECT_NE(std::find(Scan.begin(), Scan.end(), "found ~" + Deep.Bottom().substr(T.Path("t").size()) + "with.txt"),
              Scan.end());
  }
}

// Every byte value is indexed as itself: a file for each byte holds it
// between two word bytes, and the term made of those three bytes finds
// through the index what the scan finds, which is that file alone (with
// letters matched in either case, also its other case's file).
TEST(FileIndex, EveryByteValueIsFoundThroughTheIndexAsItself) {
  TTempTree T;
  const int64_t Old = ::time(nullptr) - 86400;
  auto Term = [](int B) {
    const char F = B == 'q' ? 'z' : 'q';
    return std::string{F, static_cast<char>(B), F};
  };
  auto Name = [](int B) { return "b" + std::to_string(1000 + B).substr(1) + ".txt"; };
  for (int B = 0; B < 256; ++B) {
    T.File("t/" + Name(B), "x" + Term(B) + "x\n");
    Age(T, "t/" + Name(B), Old);
  }
  const std::string Root = T.Path("t");
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  EXPECT_EQ(Refresh(Index, Root).ToRead, 256);
  for (int B = 1; B < 256; ++B) {
    if (B == '*' || B == '?') continue;  // a term holding either is a wildcard term
    const TQVXKTQuotedTerm Expression = QVXKTQuoteTerm(Term(B));
    ASSERT_FALSE(Expression.Failed()) << B;
    for (const bool MatchCase : {true, false}) {
      SCOPED_TRACE("byte " + std::to_string(B) + ", match case " + std::to_string(MatchCase));
      const std::vector<std::string> Scan = Search(Root, Expression.Text, 1, MatchCase, nullptr);
      EXPECT_EQ(Search(Root, Expression.Text, 1, MatchCase, &Index), Scan);
      std::vector<std::string> Found;
      for (const std::string& L : Scan)
        if (L.rfind("found ", 0) == 0) Found.push_back(L.substr(L.rfind('/') + 1));
      // This search's two masks (*.txt;*) report a file once for each.
      std::sort(Found.begin(), Found.end());
      Found.erase(std::unique(Found.begin(), Found.end()), Found.end());
      std::vector<std::string> Want;
      for (int C = 0; C < 256; ++C)
        if (MatchCase ? C == B : QVXKTWUpperCase(Term(C)) == QVXKTWUpperCase(Term(B))) Want.push_back(Name(C));
      EXPECT_EQ(Found, Want);
    }
  }
}

// The key a search of Expression under Kind, reading files as Encoding
// says, gives its index.
std::unique_ptr<TQVXKTContentKey> KeyFor(const std::string& Expression, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8,
                                         const std::string& Encoding = "") {
  TQVXRefine Compiler(nullptr);
  auto Key = std::make_unique<TQVXKTContentKey>();
  Key->Template = Expression;
  Key->TextKind = Kind;
  Key->Encoding = Encoding;
  Key->ExpressionCompiles = Compiler.ParseTemplate(Expression);
  EXPECT_TRUE(Key->ExpressionCompiles) << Expression;
  Key->Code.AddSegment(*Compiler.Code());
  return Key;
}

// Whether the candidates Index gives Key let Rel, in Dir, through; "all"
// where every file is a candidate.
std::string Passes(TQVXFileIndex& Index, const TQVXKTContentKey& Key, const std::string& Dir,
                   const std::vector<std::string>& Rels) {
  const auto Candidates = Index.Begin(Key);
  if (!Candidates) return "all";
  std::string Out;
  for (const std::string& Rel : Rels) {
    TSearchRec R;
    EXPECT_TRUE(ReadEntryInfo(Dir, Rel, R)) << Rel;
    if (Candidates->MayHold(Dir + "/" + Rel, R)) Out += (Out.empty() ? "" : " ") + Rel;
  }
  return Out;
}

// Each C and S pair of CaseFolding.txt, one side in one file and the other
// in another (a batch of pairs to a file), is found through the index by a
// term of either side, and a file of neither is ruled out: the index folds
// both as one.
TEST(FileIndex, EveryPairOfSimpleCaseFoldingIsFoundFromEitherSide) {
  std::ifstream In(std::string(QVX_UNICODE_DATA) + "/CaseFolding.txt");
  ASSERT_TRUE(In) << "CaseFolding.txt of " << QVX_UNICODE_DATA;
  std::vector<std::pair<std::string, std::string>> Pairs;
  for (std::string Line; std::getline(In, Line);) {
    if (Line.empty() || Line[0] == '#') continue;
    char Status = 0;
    unsigned Code = 0, Folded = 0;
    if (std::sscanf(Line.c_str(), "%x; %c; %x;", &Code, &Status, &Folded) != 3) continue;
    if (Status != 'C' && Status != 'S') continue;
    std::string A, B;
    QVXKTAppendUtf8(A, Code);
    QVXKTAppendUtf8(B, Folded);
    Pairs.emplace_back(A, B);
  }
  ASSERT_GT(Pairs.size(), 1400U);
  constexpr size_t Batches = 4;
  TTempTree T;
  const int64_t Old = ::time(nullptr) - 86400;
  // Between two q, so that even a one-byte letter makes a trigram of each
  // side of it.
  auto Word = [](const std::string& Letter) { return "q" + Letter + "q"; };
  std::vector<std::string> Rels;
  for (size_t K = 0; K < Batches; ++K) {
    std::string Upper, Lower;
    for (size_t I = K; I < Pairs.size(); I += Batches) {
      Upper += Word(Pairs[I].first) + "\n";
      Lower += Word(Pairs[I].second) + "\n";
    }
    for (const auto& [Name, Text] : {std::pair{"from" + std::to_string(K), Upper}, {"to" + std::to_string(K), Lower}}) {
      T.File("t/" + Name, Text);
      Age(T, "t/" + Name, Old);
      Rels.push_back(Name);
    }
  }
  T.File("t/neither", "q1q q2q");
  Age(T, "t/neither", Old);
  Rels.push_back("neither");
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  ASSERT_EQ(Refresh(Index, T.Path("t")).ToRead, static_cast<int64_t>(Rels.size()));
  for (size_t I = 0; I < Pairs.size(); ++I) {
    const std::string Batch = std::to_string(I % Batches);
    for (const std::string& Side : {Pairs[I].first, Pairs[I].second}) {
      const TQVXKTQuotedTerm Expression = QVXKTQuoteTerm(Word(Side));
      ASSERT_FALSE(Expression.Failed()) << I;
      const std::string Got = Passes(Index, *KeyFor(Expression.Text), T.Path("t"), Rels);
      // Other pairs of the batch may share a trigram: the two files must
      // pass, the file of neither must not.
      EXPECT_NE((" " + Got + " ").find(" from" + Batch + " "), std::string::npos) << Expression.Text << ": " << Got;
      EXPECT_NE((" " + Got + " ").find(" to" + Batch + " "), std::string::npos) << Expression.Text << ": " << Got;
      EXPECT_EQ(Got.find("neither"), std::string::npos) << Expression.Text << ": " << Got;
    }
  }
}

// The candidates themselves: what holds none of the terms is ruled out,
// what changed or is racy or unknown is not.
TEST(FileIndex, RulesOutOnlyFilesItTrusts) {
  TTempTree T;
  const int64_t Old = ::time(nullptr) - 86400;
  T.File("t/with.txt", "a cat sat");
  T.File("t/without.txt", "a dog sat");
  T.File("t/racy.txt", "a dog sat");
  Age(T, "t/with.txt", Old);
  Age(T, "t/without.txt", Old);
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  // An hour: racy.txt stays racy however slowly a loaded machine (or a
  // sanitizer build) comes to read it, while a day-old file does not.
  Index.SetRacyMargin(3600 * 1000);
  Refresh(Index, T.Path("t"));
  EXPECT_EQ(Index.FileCount(), 3);

  auto Entry = [&](const std::string& Rel) {
    TSearchRec R;
    EXPECT_TRUE(ReadEntryInfo(T.Path("t"), Rel, R));
    return R;
  };
  const auto Cat = Index.Begin(*KeyFor("cat"));
  ASSERT_NE(Cat, nullptr);
  const std::string Dir = T.Path("t") + "/";
  EXPECT_TRUE(Cat->MayHold(Dir + "with.txt", Entry("with.txt")));
  EXPECT_FALSE(Cat->MayHold(Dir + "without.txt", Entry("without.txt")));
  // Modified moments before it was read: not trusted.
  EXPECT_TRUE(Cat->MayHold(Dir + "racy.txt", Entry("racy.txt")));
  // Not in the index, or changed since.
  T.File("t/later.txt", "dog");
  Age(T, "t/later.txt", Old);
  EXPECT_TRUE(Cat->MayHold(Dir + "later.txt", Entry("later.txt")));
  T.File("t/without.txt", "a dog sits");
  Age(T, "t/without.txt", Old);
  EXPECT_TRUE(Cat->MayHold(Dir + "without.txt", Entry("without.txt")));
  // Terms too short to bound anything: every file is a candidate.
  EXPECT_EQ(Index.Begin(*KeyFor("ca OR dog")), nullptr);
  EXPECT_EQ(Index.Begin(*KeyFor("NOT cat")), nullptr);
}

// An index folded for one text model rules out for that model's searches
// alone, and only for searches that read files as it did; a refresh for
// another model reads every file anew. The single-byte folding is the old
// one: a..z as A..Z and no byte beyond ASCII folded.
TEST(FileIndex, AnIndexAnswersForTheTextModelAndEncodingItWasMadeFor) {
  TTempTree T;
  const int64_t Old = ::time(nullptr) - 86400;
  T.File("t/a.txt", "der \u00C4rger");
  T.File("t/b.txt", "a dog");
  Age(T, "t/a.txt", Old);
  Age(T, "t/b.txt", Old);
  const std::string Dir = T.Path("t");
  const std::vector<std::string> Both = {"a.txt", "b.txt"};
  const TQVXKTTextKind Utf8 = TQVXKTTextKind::Utf8, SingleByte = TQVXKTTextKind::SingleByte;
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  EXPECT_THROW(Index.SetTextModel("no such model"), EConvertError);
  EXPECT_EQ(Index.TextModel(), "UTF-8");

  Index.SetTextModel("Latin-1");
  EXPECT_EQ(Refresh(Index, Dir).ToRead, 2);
  EXPECT_EQ(Passes(Index, *KeyFor("\"\u00C4rger\"", SingleByte), Dir, Both), "a.txt");
  EXPECT_EQ(Passes(Index, *KeyFor("\"\u00E4rger\"", SingleByte), Dir, Both), "");
  EXPECT_EQ(Passes(Index, *KeyFor("\"\u00E4rger\"", Utf8), Dir, Both), "all");

  Index.SetTextModel("UTF-8");
  EXPECT_EQ(Refresh(Index, Dir).ToRead, 2);
  EXPECT_EQ(Refresh(Index, Dir).ToRead, 0);
  EXPECT_EQ(Passes(Index, *KeyFor("\"\u00E4rger\"", Utf8), Dir, Both), "a.txt");
  EXPECT_EQ(Passes(Index, *KeyFor("dog", Utf8), Dir, Both), "b.txt");
  EXPECT_EQ(Passes(Index, *KeyFor("dog", SingleByte), Dir, Both), "all");
  for (const char* Encoding : {"none", "auto", "latin1"})
    EXPECT_EQ(Passes(Index, *KeyFor("dog", Utf8, Encoding), Dir, Both), "all") << Encoding;
}

// A file that begins with a byte-order mark of UTF-16 is a candidate of
// every search (the index does not read it as the search does), yet known
// to a refresh like any other; one with a mark of UTF-8 is indexed, mark
// and all.
TEST(FileIndex, AFileWithAByteOrderMarkIsIndexedAsTheTextItDecodesTo) {
  TTempTree T;
  const int64_t Old = ::time(nullptr) - 86400;
  const std::pair<const char*, std::string> Files[] = {
      {"le.txt", std::string("\xFF\xFE"
                             "c\0a\0t\0",
                             8)},
      {"be.txt", std::string("\xFE\xFF\0c\0a\0t", 8)},
      {"mark8.txt",
       "\xEF\xBB\xBF"
       "cat"},
      {"plain.txt", "a dog"},
  };
  std::vector<std::string> Rels;
  for (const auto& [Name, Text] : Files) {
    T.File(std::string("t/") + Name, Text);
    Age(T, std::string("t/") + Name, Old);
    Rels.push_back(Name);
  }
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  EXPECT_EQ(Refresh(Index, T.Path("t")).ToRead, 4);
  EXPECT_EQ(Refresh(Index, T.Path("t")).ToRead, 0);
  EXPECT_EQ(Passes(Index, *KeyFor("cat"), T.Path("t"), Rels), "le.txt be.txt mark8.txt");
  EXPECT_EQ(Passes(Index, *KeyFor("dog AND bird"), T.Path("t"), Rels), "");
  EXPECT_EQ(Passes(Index, *KeyFor("dog"), T.Path("t"), Rels), "plain.txt");
  EXPECT_EQ(Search(T.Path("t"), "cat", 1, false, &Index), Search(T.Path("t"), "cat", 1, false, nullptr));
}

void Sql(const std::string& File, const char* Statement) {
  sqlite3* Db = nullptr;
  ASSERT_EQ(sqlite3_open(File.c_str(), &Db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(Db, Statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
  sqlite3_close(Db);
}

std::string Bytes(const std::string& File);

// An empty string means that the refresh succeeded. Other exception types pass through and fail
// the test.
std::string RefreshError(TQVXFileIndex& Index, const std::string& Dirs) {
  try {
    Refresh(Index, Dirs);
  } catch (const EQVXIndexError& E) {
    return E.what();
  }
  return "";
}

TEST(FileIndex, RefusesFilesThatAreNoIndexOfItsFormat) {
  TTempTree T;
  T.File("t/a.txt", "cat");
  const std::string Tree = T.Path("t");
  TQVXFileIndex Index(nullptr);

  Sql(T.Path("foreign.db"), "CREATE TABLE x(y)");
  Index.SetFileName(T.Path("foreign.db"));
  EXPECT_NE(RefreshError(Index, Tree).find("foreign"), std::string::npos);

  Index.SetFileName(T.Path("newer.db"));
  Refresh(Index, Tree);
  Index.Close();
  Sql(T.Path("newer.db"), "PRAGMA user_version = 99");
  EXPECT_NE(RefreshError(Index, Tree).find("newer"), std::string::npos);

  // A damaged index keeps its marks in the header: it is made anew.
  Index.SetFileName(T.Path("damaged.db"));
  Refresh(Index, Tree);
  Index.Close();
  {
    std::fstream F(T.Path("damaged.db"), std::ios::in | std::ios::out | std::ios::binary);
    F.seekp(100);
    F << std::string(8000, 'x');
  }
  EXPECT_NE(RefreshError(Index, Tree).find("damaged"), std::string::npos);
  Index.Rebuild();
  EXPECT_EQ(RefreshError(Index, Tree), "");
  EXPECT_EQ(Index.FileCount(), 1);

  // What has no such marks is never replaced, and no message says to
  // rebuild it.
  T.File("notes.txt", std::string(8192, 'x'));
  for (const char* Name : {"notes.txt", "foreign.db"}) {
    SCOPED_TRACE(Name);
    const std::string Before = Bytes(T.Path(Name));
    Index.SetFileName(T.Path(Name));
    const std::string Error = RefreshError(Index, Tree);
    EXPECT_NE(Error.find("not an index file of qvxsearch"), std::string::npos) << Error;
    EXPECT_EQ(Error.find("rebuild"), std::string::npos) << Error;
    try {
      Index.Rebuild();
      ADD_FAILURE() << "replaced";
    } catch (const EQVXIndexError& E) {
      EXPECT_NE(std::string(E.what()).find("left as it is"), std::string::npos) << E.what();
    }
    EXPECT_EQ(Bytes(T.Path(Name)), Before);
  }

  // Searching through an index that is not there is an error, not a scan.
  Index.SetFileName(T.Path("missing.db"));
  TQVXRefine Compiler(nullptr);
  TQVXKTContentKey Key;
  Key.ExpressionCompiles = Compiler.ParseTemplate("cat");
  Key.Code.AddSegment(*Compiler.Code());
  EXPECT_THROW(Index.Begin(Key), EQVXIndexError);
  EXPECT_FALSE(std::filesystem::exists(T.Path("missing.db")));
}

// An index of an older format is made anew when it is first opened, for
// a refresh as for a search, with one word of why; never read.
TEST(FileIndex, AnIndexOfAnOlderFormatIsMadeAnew) {
  TTempTree T;
  T.File("t/a.txt", "cat");
  T.File("t/b.txt", "dog");
  const int64_t Old = ::time(nullptr) - 86400;
  Age(T, "t/a.txt", Old);
  Age(T, "t/b.txt", Old);
  const std::string File = T.Path("i.db");
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(File);
  std::vector<std::string> Said;
  Index.OnRebuild = [&](TObject*, const std::string& Reason) { Said.push_back(Reason); };
  const std::string Word = "Index \"" + File + "\": made by an older version of qvxsearch (format 2); rebuilding it";
  for (const bool BySearch : {false, true}) {
    SCOPED_TRACE(BySearch ? "search" : "refresh");
    Refresh(Index, T.Path("t"));
    Index.Close();
    // The old format's documents, as this version would never fold them.
    Sql(File,
        "PRAGMA user_version = 2; UPDATE meta SET value = 2 WHERE key = 'format';"
        "UPDATE meta SET value = 'ascii' WHERE key = 'fold'");
    Said.clear();
    if (BySearch) {
      EXPECT_EQ(Passes(Index, *KeyFor("cat"), T.Path("t"), {"a.txt", "b.txt"}), "a.txt b.txt");
    } else {
      EXPECT_EQ(Refresh(Index, T.Path("t")).ToRead, 2);
      EXPECT_EQ(Passes(Index, *KeyFor("cat"), T.Path("t"), {"a.txt", "b.txt"}), "a.txt");
    }
    EXPECT_EQ(Said, std::vector<std::string>{Word});
    Index.Close();
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(File.c_str(), &Db), SQLITE_OK);
    sqlite3_stmt* S = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(Db, "PRAGMA user_version", -1, &S, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(S), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(S, 0), TQVXKTIndexStore::FormatVersion);
    sqlite3_finalize(S);
    sqlite3_close(Db);
  }
}

// SQLite opens the index's path itself: a FIFO, a directory or a link to
// one there is refused, by a refresh, a search and a rebuild alike, before
// SQLite looks, and stays as it was.
TEST(FileIndex, AnIndexFileIsARegularFileOrNothing) {
  TTempTree T;
  T.File("t/a.txt", "cat");
  const std::string Tree = T.Path("t");
  T.Fifo("fifo");
  T.Dir("dir");
  T.Link("fifo", "to-fifo");
  T.Link("loop-b", "loop-a");
  T.Link("loop-a", "loop-b");
  TQVXRefine Compiler(nullptr);
  TQVXKTContentKey Key;
  Key.ExpressionCompiles = Compiler.ParseTemplate("cat");
  Key.Code.AddSegment(*Compiler.Code());
  const std::pair<const char*, const char*> Cases[] = {
      {"fifo", "a FIFO"},
      {"dir", "a directory"},
      {"to-fifo", "a symbolic link to a FIFO"},
      {"loop-a", "a symbolic link loop"},
  };
  for (const auto& [Name, Kind] : Cases) {
    SCOPED_TRACE(Name);
    const std::string P = T.Path(Name);
    struct stat Before {};
    ASSERT_EQ(::lstat(P.c_str(), &Before), 0);
    TQVXFileIndex Index(nullptr);
    Index.SetFileName(P);
    const std::string Said = "Index \"" + P + "\": is " + Kind + ", not a regular file";
    EXPECT_EQ(RefreshError(Index, Tree), Said + "; nothing was written");
    try {
      Index.Rebuild();
      ADD_FAILURE() << "no error";
    } catch (const EQVXIndexError& E) {
      EXPECT_EQ(std::string(E.what()), Said + "; nothing was written");
    }
    try {
      Index.Begin(Key);
      ADD_FAILURE() << "no error";
    } catch (const EQVXIndexError& E) {
      EXPECT_EQ(std::string(E.what()), Said);
    }
    struct stat After {};
    ASSERT_EQ(::lstat(P.c_str(), &After), 0);
    EXPECT_EQ(After.st_ino, Before.st_ino);
    EXPECT_EQ(After.st_mode, Before.st_mode);
  }
  EXPECT_TRUE(std::filesystem::is_empty(T.Path("dir")));

  // Through a link to an index the file it names is used, and made anew by
  // a rebuild; the link stays.
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("real.db"));
  Refresh(Index, Tree);
  Index.Close();
  T.Link("real.db", "link.db");
  Index.SetFileName(T.Path("link.db"));
  Index.Rebuild();
  EXPECT_EQ(RefreshError(Index, Tree), "");
  EXPECT_EQ(Index.FileCount(), 1);
  Index.Close();
  EXPECT_TRUE(std::filesystem::is_symlink(T.Path("link.db")));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(T.Path("real.db"))));
}

TEST(FileIndex, AnIndexHeldByAnotherWriterIsBusy) {
  TTempTree T;
  T.File("t/a.txt", "cat");
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  Refresh(Index, T.Path("t"));
  Index.Close();
  sqlite3* Other = nullptr;
  ASSERT_EQ(sqlite3_open(T.Path("i.db").c_str(), &Other), SQLITE_OK);
  // IMMEDIATE takes the write lock at once, without any change having to be written.
  ASSERT_EQ(sqlite3_exec(Other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  Index.SetBusyTimeout(100);
  EXPECT_NE(RefreshError(Index, T.Path("t")).find("index busy"), std::string::npos);
  sqlite3_exec(Other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(Other);
  // The same object must work again once the lock is gone: a busy error may not leave it unusable.
  EXPECT_EQ(RefreshError(Index, T.Path("t")), "");
}

// Two builds of one index at once: the second waits for the first (or,
// past its busy timeout, says the index is busy), and the file is what one
// build alone makes, never a mix of the two.
TEST(FileIndex, TwoBuildsAtOnceNeverMixTheirIndex) {
  TTempTree T;
  std::mt19937 Rng(7);
  const int64_t Old = ::time(nullptr) - 86400;
  for (int I = 0; I < 60; ++I) {
    const std::string Rel = "t/d" + std::to_string(I % 3) + "/f" + std::to_string(I) + ".txt";
    T.File(Rel, Content(Rng));
    Age(T, Rel, Old);
  }
  for (const int32_t Timeout : {5000, 0}) {
    SCOPED_TRACE("busy timeout " + std::to_string(Timeout));
    std::filesystem::remove(T.Path("both.db"));
    std::string Errors[2];
    std::vector<std::thread> Builds;
    for (int B = 0; B < 2; ++B)
      Builds.emplace_back([&, B] {
        TQVXFileIndex Index(nullptr);
        Index.SetFileName(T.Path("both.db"));
        Index.SetBusyTimeout(B == 0 ? 5000 : Timeout);
        Errors[B] = RefreshError(Index, T.Path("t"));
      });
    for (std::thread& B : Builds) B.join();
    for (const std::string& E : Errors) {
      if (!E.empty()) {
        EXPECT_NE(E.find("busy"), std::string::npos) << E;
      }
    }
    TQVXFileIndex Alone(nullptr);
    Alone.SetFileName(T.Path("alone.db"));
    Refresh(Alone, T.Path("t"));
    Alone.Close();
    EXPECT_EQ(Dump(T.Path("both.db")), Dump(T.Path("alone.db")));
  }
}

// A rebuild empties a healthy index where it lies: a reader that has it
// open goes on reading it (now empty), instead of losing the file.
TEST(FileIndex, ARebuildEmptiesTheIndexInPlace) {
  TTempTree T;
  T.File("t/a.txt", "a cat");
  T.File("t/b.txt", "a dog");
  Age(T, "t/a.txt", ::time(nullptr) - 86400);
  Age(T, "t/b.txt", ::time(nullptr) - 86400);
  TQVXFileIndex Reader(nullptr), Rebuilder(nullptr);
  Reader.SetFileName(T.Path("i.db"));
  Rebuilder.SetFileName(T.Path("i.db"));
  Refresh(Rebuilder, T.Path("t"));
  struct stat Before {
  }, After{};
  ASSERT_EQ(::stat(T.Path("i.db").c_str(), &Before), 0);
  const std::vector<std::string> Scan = Search(T.Path("t"), "cat", 1, false, nullptr);
  EXPECT_EQ(Search(T.Path("t"), "cat", 1, false, &Reader), Scan);
  Rebuilder.Rebuild();
  ASSERT_EQ(::stat(T.Path("i.db").c_str(), &After), 0);
  EXPECT_EQ(After.st_ino, Before.st_ino);
  EXPECT_EQ(Rebuilder.FileCount(), 0);
  EXPECT_EQ(Search(T.Path("t"), "dog", 1, false, &Reader), Search(T.Path("t"), "dog", 1, false, nullptr));
  EXPECT_EQ(Refresh(Rebuilder, T.Path("t")).ToRead, 2);
}

// A writer killed in the middle of its transaction leaves SQLite's journal
// behind; the next search, which only reads, rolls it back and reads the
// index as it was before that write.
TEST(FileIndex, AWriteCutShortLeavesAnIndexTheNextSearchReads) {
  TTempTree T;
  T.File("t/a.txt", "a cat");
  T.File("t/b.txt", "a dog");
  Age(T, "t/a.txt", ::time(nullptr) - 86400);
  Age(T, "t/b.txt", ::time(nullptr) - 86400);
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  Refresh(Index, T.Path("t"));
  Index.Close();
  const std::string File = T.Path("i.db");
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    sqlite3* Db = nullptr;
    if (sqlite3_open(File.c_str(), &Db) == SQLITE_OK &&
        sqlite3_exec(Db,
                     // A cache of one page spills to the file while the
                     // transaction runs, as a large refresh's does: the
                     // journal is then the only way back.
                     "PRAGMA cache_size = 1; BEGIN IMMEDIATE; DELETE FROM files; DELETE FROM snapshot;"
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000)"
                     " INSERT INTO meta SELECT 'k' || x, randomblob(100) FROM c",
                     nullptr, nullptr, nullptr) == SQLITE_OK)
      ::raise(SIGKILL);
    ::_exit(1);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFSIGNALED(Status)) << "the writer did not get as far as its write";
  ASSERT_TRUE(std::filesystem::exists(File + "-journal"));
  TCounting Counting(Index);
  EXPECT_EQ(Search(T.Path("t"), "cat", 1, false, &Counting), Search(T.Path("t"), "cat", 1, false, nullptr));
  EXPECT_EQ(Counting.RuledOut.load(), 1);
  EXPECT_EQ(Index.FileCount(), 2);
}

// The default place: under $XDG_CACHE_HOME/qvxsearch/ (else ~/.cache/),
// made private; one name per tree and spelling, readable and bounded.
TEST(FileIndex, TheDefaultPlaceNamesOneFilePerTreeInTheUsersCache) {
  TTempTree T;
  T.Dir("src/linux");
  T.Dir(std::string("src/") + std::string(200, 'n'));
  const char* SavedXdg = std::getenv("XDG_CACHE_HOME");
  const char* SavedHome = std::getenv("HOME");
  const std::string Xdg = T.Path("xdg"), Home = T.Path("home");
  ::setenv("HOME", Home.c_str(), 1);
  struct {
    const char* Xdg;  // nullptr: unset
    std::string Folder;
  } const Places[] = {{Xdg.c_str(), Xdg + "/qvxsearch"},
                      {nullptr, Home + "/.cache/qvxsearch"},
                      {"relative/cache", Home + "/.cache/qvxsearch"}};
  for (const auto& P : Places) {
    SCOPED_TRACE(P.Folder);
    if (P.Xdg)
      ::setenv("XDG_CACHE_HOME", P.Xdg, 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
    const std::string Linux = TQVXFileIndex::DefaultFileName(T.Path("src/linux"));
    EXPECT_EQ(Linux.rfind(P.Folder + "/", 0), 0U) << Linux;
    EXPECT_NE(Linux.find("src-linux-"), std::string::npos) << Linux;
    struct stat St {};
    ASSERT_EQ(::stat(P.Folder.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0700U);
    EXPECT_EQ(TQVXFileIndex::DefaultFileName(T.Path("src/linux") + "/"), Linux);
    EXPECT_NE(TQVXFileIndex::DefaultFileName(T.Path("src")), Linux);
    const std::string Long = TQVXFileIndex::DefaultFileName(T.Path("src/" + std::string(200, 'n')));
    EXPECT_LT(Long.size() - P.Folder.size(), 100U) << Long;
  }
  if (SavedXdg)
    ::setenv("XDG_CACHE_HOME", SavedXdg, 1);
  else
    ::unsetenv("XDG_CACHE_HOME");
  if (SavedHome)
    ::setenv("HOME", SavedHome, 1);
  else
    ::unsetenv("HOME");
}

TEST(FileIndex, AnIndexThatCannotBeWrittenIsAnErrorBeforeAnythingIsWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TTempTree T;
  T.File("t/a.txt", "cat");
  T.Dir("ro");
  ::chmod(T.Path("ro").c_str(), 0555);
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("ro/i.db"));
  EXPECT_NE(RefreshError(Index, T.Path("t")).find("cannot create"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(T.Path("ro/i.db")));
}

std::string Bytes(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A refresh given up half way, here by its caller's progress handler right
// after it emptied the index to renew it, leaves the file as it was.
TEST(FileIndex, ARefreshGivenUpLeavesTheFileAsItWas) {
  TTempTree T;
  std::mt19937 Rng(7);
  const int64_t Old = ::time(nullptr) - 86400;
  for (int I = 0; I < 8; ++I) {
    const std::string Rel = "tree/f" + std::to_string(I) + ".txt";
    T.File(Rel, Content(Rng) + " cat");
    Age(T, Rel, Old);
  }
  TQVXFileIndex Index(nullptr);
  Index.SetFileName(T.Path("i.db"));
  Refresh(Index, T.Path("tree"));
  Index.Close();
  ChangeEveryWay(T, Rng, Old);
  const std::string Before = Bytes(T.Path("i.db"));
  const int64_t Files = Index.FileCount();
  Index.Close();

  struct TGivenUp {};
  int Reports = 0;
  Index.OnRefreshProgress = [&](TObject*, const TQVXKTIndexProgress&) {
    ++Reports;
    throw TGivenUp();
  };
  // For a single-byte model: the refresh renews the index, folded for it.
  Index.SetTextModel("Latin-1");
  EXPECT_THROW(Refresh(Index, T.Path("tree")), TGivenUp);
  EXPECT_EQ(Reports, 1);
  // Still open, the index answers as before, and as a scan does.
  Index.OnRefreshProgress = nullptr;
  Index.SetTextModel("UTF-8");
  ExpectSameAsScan(T.Path("tree"), Index, "after a refresh given up");
  EXPECT_EQ(Index.FileCount(), Files);
  Index.Close();
  EXPECT_EQ(Bytes(T.Path("i.db")), Before);
  EXPECT_FALSE(std::filesystem::exists(T.Path("i.db-journal")));

  // The next refresh renews it, and so does one for UTF-8 after that.
  int64_t Present = 0;
  for (const auto& E : std::filesystem::recursive_directory_iterator(T.Path("tree"))) Present += E.is_regular_file();
  Index.SetTextModel("Latin-1");
  EXPECT_EQ(Refresh(Index, T.Path("tree")).ToRead, Present);
  Index.SetTextModel("UTF-8");
  EXPECT_EQ(Refresh(Index, T.Path("tree")).ToRead, Present);
  ExpectSameAsScan(T.Path("tree"), Index, "renewed");
}

}  // namespace
}  // namespace qvx
