// The index's store: the snapshot of the files table reads back as written
// and is refused whenever it is not of this machine's form or its sizes do
// not add up; a refresh transaction that goes unfinished leaves the file
// byte for byte as it was, and one committed changes it; each refresh that
// adds files writes a segment, the segments answer together, merging
// changes no answer and leaves no dead id, the files every query accepts
// stay candidates, and a damaged posting is an error that says so; the
// postings builder gathers every shard's ids of a gram exactly, and a
// bucket reads back as laid out and is refused when it is not one.
#include <qvx/index/internal/IndexSnapshot.h>
#include <qvx/index/internal/IndexStore.h>
#include <qvx/index/internal/TrigramQuery.h>

#include <roaring/roaring.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/TempTree.h"

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qvx {
namespace {

TQVXKTIndexedFiles ThreeFiles() {
  TQVXKTIndexedFiles Files;
  Files.Add("/t/a.txt", TQVXKTIndexedFile{3, {10, 100, 101, 7, 1}, 200});
  Files.Add("", TQVXKTIndexedFile{4, {0, 1, 2, 3, 4}, 5});
  Files.Add(std::string("/t/\xFF\0b", 6), TQVXKTIndexedFile{9, {1, 2, 3, 4, 5}, 6});
  Files.Index();
  return Files;
}

TEST(IndexSnapshot, ReadsBackWhatWasWritten) {
  for (const TQVXKTIndexedFiles& Files : {TQVXKTIndexedFiles(), ThreeFiles()}) {
    TQVXKTIndexedFiles Read;
    ASSERT_TRUE(QVXKTReadSnapshot(QVXKTSnapshotOf(Files), Read));
    Read.Index();
    ASSERT_EQ(Read.Count(), Files.Count());
    for (const TQVXKTIndexedFile& F : Files.Files) {
      const ptrdiff_t At = Read.Find(Files.PathOf(F));
      ASSERT_GE(At, 0);
      const TQVXKTIndexedFile& G = Read.Files[static_cast<size_t>(At)];
      EXPECT_EQ(G.Id, F.Id);
      EXPECT_EQ(G.Identity, F.Identity);
      EXPECT_EQ(G.IndexedAt, F.IndexedAt);
    }
    EXPECT_FALSE(Read.FromTable);
  }
}

TEST(IndexSnapshot, RefusesWhatIsNotASnapshotOfThisForm) {
  const std::string Good = QVXKTSnapshotOf(ThreeFiles());
  const size_t Header = 4 * sizeof(uint64_t);
  const size_t Records = Header + 3 * sizeof(TQVXKTIndexedFile);
  auto Word = [](std::string S, size_t At, uint64_t Value) {
    std::memcpy(S.data() + At, &Value, sizeof Value);
    return S;
  };
  auto PathAt = [&](uint64_t Value) {
    std::string S = Good;
    const size_t At = Header + offsetof(TQVXKTIndexedFile, PathAt);
    std::memcpy(S.data() + At, &Value, sizeof Value);
    return S;
  };
  const struct {
    const char* What;
    std::string Data;
  } Cases[] = {
      {"empty", ""},
      {"shorter than its header", Good.substr(0, Header - 1)},
      {"one byte short", Good.substr(0, Good.size() - 1)},
      {"one byte more", Good + "x"},
      {"another marker", Word(Good, 0, 0x314c4946495856ULL)},
      {"another record size", Word(Good, 8, sizeof(TQVXKTIndexedFile) + 8)},
      {"more records than bytes", Word(Good, 16, uint64_t(1) << 62)},
      {"paths that do not add up", Word(Good, 24, Good.size())},
      {"a path beyond the paths", PathAt(Good.size() - Records)},
      {"a path position wrapping around", PathAt(~uint64_t(0))},
  };
  for (const auto& C : Cases) {
    TQVXKTIndexedFiles Read;
    EXPECT_FALSE(QVXKTReadSnapshot(C.Data, Read)) << C.What;
  }
}

// Shards whose files interleave, as reading threads take them in turn:
// a gram of every file, of every third, of a few far apart (ids of several
// varint bytes), and the grams of one bucket; long lists run over many of
// a shard's blocks. Each gram's bitmap is exactly its files.
TEST(PostingsBuilder, GathersEveryShardsIdsOfEachGramExactly) {
  TQVXKTPostingsBuilder Postings;
  TQVXKTPostingsBuilder::TShard* Shards[] = {&Postings.NewShard(), &Postings.NewShard(), &Postings.NewShard()};
  std::map<uint32_t, std::set<uint32_t>> Want;
  std::vector<uint32_t> Grams;
  for (uint32_t Id = 1; Id <= 3000; ++Id) {
    Grams = {0x414243};
    if (Id % 3 == 0) Grams.push_back(0x58595A);
    if (Id % 997 == 0) Grams.push_back(0x010203);
    Grams.push_back(0x616200 | (Id % 7));
    if (Id == 2999) Grams.push_back(QVXKTAnyQueryGram);
    for (const uint32_t G : Grams) Want[G].insert(Id * 40);
    Shards[(Id / 5) % 3]->Add(Id * 40, Grams);
  }
  std::map<uint32_t, std::set<uint32_t>> Got;
  std::vector<TQVXKTPostingView> Views;
  uint32_t Before = 0;
  for (const TQVXKTPostingBucket& B : Postings.Finish(2)) {
    EXPECT_TRUE(Before == 0 || B.Number > Before);
    Before = B.Number;
    ASSERT_TRUE(QVXKTReadBucket(B.Blob, B.Number, Views));
    for (const TQVXKTPostingView& V : Views) {
      EXPECT_EQ(QVXKTBucketOf(V.Gram), B.Number);
      const TQVXKTIdSet Ids(QVXKTReadPostingBlob(V.Ids));
      Ids.ForEach([&](int64_t Id) { return Got[V.Gram].insert(static_cast<uint32_t>(Id)), true; });
    }
  }
  EXPECT_EQ(Got, Want);
  EXPECT_TRUE(Postings.Empty());
}

// The builder writes a few ids' bitmap itself: byte for byte what CRoaring
// writes, or nothing (ids that run on, span two 65536s or are many).
TEST(PostingsBuilder, WritesAFewIdsBitmapAsCRoaringDoes) {
  const std::vector<std::vector<uint32_t>> Sets = {{7},
                                                   {0},
                                                   {65535},
                                                   {65536},
                                                   {5, 9},
                                                   {5, 6},
                                                   {5, 6, 9},
                                                   {1, 2, 3, 4},
                                                   {1, 3, 5, 7},
                                                   {65535, 65536},
                                                   {70000, 70002},
                                                   {UINT32_MAX - 2, UINT32_MAX},
                                                   {10, 20, 30, 31, 40, 50}};
  std::mt19937 Rng(11);
  std::vector<std::vector<uint32_t>> All = Sets;
  for (int Round = 0; Round < 200; ++Round) {
    std::set<uint32_t> Ids;
    const uint32_t Base = (Rng() % 3) << 16;
    const size_t Count = 1 + Rng() % 80;
    while (Ids.size() < Count) Ids.insert(Base + Rng() % (Round % 2 ? 100 : 60000));
    All.emplace_back(Ids.begin(), Ids.end());
  }
  int Written = 0;
  for (const std::vector<uint32_t>& Ids : All) {
    std::string Mine = "x";
    TQVXKTIdSet Set;
    roaring_bitmap_add_many(Set.Bitmap(), Ids.size(), Ids.data());
    if (QVXKTAppendSmallPostingBlob(Ids.data(), Ids.size(), Mine)) {
      ++Written;
      EXPECT_EQ(Mine.substr(1), QVXKTPostingBlob(Set.Bitmap())) << Ids.size() << " ids from " << Ids[0];
    } else {
      EXPECT_EQ(Mine, "x");
    }
  }
  EXPECT_GT(Written, 50);
}

TEST(PostingBucket, ReadsBackWhatWasLaidOutAndRefusesWhatIsNot) {
  auto Blob = [](uint32_t Gram) {
    TQVXKTIdSet Ids;
    roaring_bitmap_add(Ids.Bitmap(), Gram);
    return QVXKTPostingBlob(Ids.Bitmap());
  };
  const std::vector<TQVXKTPosting> Postings = {
      {0x414200, Blob(1)}, {0x414241, Blob(2)}, {0x4142FF, std::string(200, 'x')}};
  const TQVXKTPostingBucket Laid = QVXKTLayBucket(Postings);
  EXPECT_EQ(Laid.Number, 0x4142U);
  std::vector<TQVXKTPostingView> Views;
  ASSERT_TRUE(QVXKTReadBucket(Laid.Blob, Laid.Number, Views));
  ASSERT_EQ(Views.size(), Postings.size());
  for (size_t I = 0; I < Views.size(); ++I) {
    EXPECT_EQ(Views[I].Gram, Postings[I].Gram);
    EXPECT_EQ(Views[I].Ids, Postings[I].Ids);
  }
  // Two postings of one byte each, grams 0x10 and 0x20.
  const std::string Two(
      "\x01\x10\x20\x01\x01"
      "ab",
      7);
  ASSERT_TRUE(QVXKTReadBucket(Two, 7, Views));
  const struct {
    const char* What;
    std::string Blob;
  } Bad[] = {
      {"empty", ""},
      {"fewer grams than it says", Two.substr(0, 2)},
      {"a size cut short", std::string("\x00\x10\x80", 3)},
      {"a size of nothing", std::string("\x00\x10\x00", 3)},
      {"a size beyond its bytes", std::string("\x00\x10\x05"
                                              "ab",
                                              5)},
      {"sizes beyond its bytes together", std::string("\x01\x10\x20\x02\x02"
                                                      "abc",
                                                      8)},
      {"a size too long to be one", std::string("\x00\x10\xFF\xFF\xFF\xFF\xFF\x01"
                                                "a",
                                                9)},
      {"grams out of order", std::string("\x01\x20\x10\x01\x01"
                                         "ab",
                                         7)},
      {"a gram twice", std::string("\x01\x10\x10\x01\x01"
                                   "ab",
                                   7)},
      {"bytes beyond its postings", Two + "c"},
  };
  for (const auto& C : Bad) {
    Views.assign(1, TQVXKTPostingView{});
    EXPECT_FALSE(QVXKTReadBucket(C.Blob, 7, Views)) << C.What;
    EXPECT_TRUE(Views.empty()) << C.What;
  }
}

std::string Bytes(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Files with their texts as one new segment: their ids, in order.
std::vector<int64_t> AddFiles(TQVXKTIndexRefresh& Refresh,
                              const std::vector<std::pair<std::string, std::string>>& Files) {
  const int64_t First = Refresh.TakeIds(static_cast<int64_t>(Files.size()));
  TQVXKTPostingsBuilder Postings;
  TQVXKTPostingsBuilder::TShard& Shard = Postings.NewShard();
  TQVXKTTrigramDocumentBuilder Builder;
  std::vector<uint32_t> Grams;
  std::vector<int64_t> Ids;
  for (const auto& [Path, Text] : Files) {
    const int64_t Id = First + static_cast<int64_t>(Ids.size());
    // A text that begins "UTF-16" stands for a file the index cannot read.
    if (Text.rfind("UTF-16", 0) == 0)
      Grams.assign(1, QVXKTAnyQueryGram);
    else
      Builder.Build(Text, Grams);
    Shard.Add(static_cast<uint32_t>(Id), Grams);
    Refresh.Add(Id, Path, {static_cast<int64_t>(Text.size()), 1, 1, Id, 1}, 2);
    Ids.push_back(Id);
  }
  Refresh.AddSegment(Postings.Finish(2), First, First + static_cast<int64_t>(Files.size()) - 1,
                     static_cast<int64_t>(Files.size()));
  return Ids;
}

// Every kind of write a refresh makes, in one transaction.
void WriteEveryKind(TQVXKTIndexRefresh& Refresh, const TQVXKTIndexedFiles& Files) {
  Refresh.Drop(Files.Files[0].Id);
  TQVXKTIndexedFiles Now;
  Now.Add(Files.PathOf(Files.Files[1]), Files.Files[1]);
  const int64_t Id = AddFiles(Refresh, {{"/t/new.txt", "ABCDEF"}})[0];
  Now.Add("/t/new.txt", TQVXKTIndexedFile{Id, {6, 1, 1, Id, 1}, 2});
  Now.Index();
  Refresh.WriteSnapshot(Now);
}

TEST(IndexStore, ARefreshThatGoesUnfinishedRollsBack) {
  testing::TTempTree T;
  const std::string File = T.Path("i.db");
  {
    TQVXKTIndexStore Store(File, true, 5000);
    TQVXKTIndexRefresh Refresh(Store);
    AddFiles(Refresh, {{"/t/a.txt", "ABC"}, {"/t/b.txt", "DEF"}});
    Refresh.WriteSnapshot(*Store.LoadFiles());
    Refresh.Commit();
  }
  const std::string Before = Bytes(File);
  const std::function<void(TQVXKTIndexRefresh&)> Endings[] = {
      [](TQVXKTIndexRefresh&) {},                                     // left as it is
      [](TQVXKTIndexRefresh&) { throw EQVXIndexError("given up"); },  // an error half way
  };
  for (const auto& End : Endings) {
    TQVXKTIndexStore Store(File, true, 5000);
    try {
      TQVXKTIndexRefresh Refresh(Store);
      WriteEveryKind(Refresh, *Store.LoadFiles());
      End(Refresh);
    } catch (const EQVXIndexError&) {
    }
    // The store is usable again at once: the lock is given back.
    const auto Files = Store.LoadFiles();
    EXPECT_EQ(Files->Count(), 2U);
    EXPECT_GE(Files->Find("/t/a.txt"), 0);
    EXPECT_LT(Files->Find("/t/new.txt"), 0);
    TQVXKTIndexRefresh Again(Store);
    EXPECT_EQ(Store.DeadCount(), 0);
    EXPECT_EQ(Store.SegmentCount(), 1);
  }
  EXPECT_EQ(Bytes(File), Before);
  EXPECT_FALSE(std::filesystem::exists(File + "-journal"));

  // Committed, the same writes change the file.
  {
    TQVXKTIndexStore Store(File, true, 5000);
    TQVXKTIndexRefresh Refresh(Store);
    WriteEveryKind(Refresh, *Store.LoadFiles());
    Refresh.Commit();
  }
  EXPECT_NE(Bytes(File), Before);
  TQVXKTIndexStore Store(File, false, 5000);
  const auto Files = Store.LoadFiles();
  EXPECT_FALSE(Files->FromTable);
  EXPECT_LT(Files->Find("/t/a.txt"), 0);
  EXPECT_GE(Files->Find("/t/b.txt"), 0);
  EXPECT_GE(Files->Find("/t/new.txt"), 0);
}

TQVXKTTrigramQuery Term(const std::string& Text) {
  TQVXKTTrigramQuery Q;
  for (size_t I = 0; I + 3 <= Text.size(); ++I)
    Q.Trigrams.push_back(QVXKTIndexFoldText(Text.substr(I, 3), TQVXKTIndexFolding::Simple));
  std::sort(Q.Trigrams.begin(), Q.Trigrams.end());
  Q.Trigrams.erase(std::unique(Q.Trigrams.begin(), Q.Trigrams.end()), Q.Trigrams.end());
  Q.Kind = TQVXKTTrigramQuery::TKind::Trigrams;
  return Q;
}

TQVXKTTrigramQuery Either(TQVXKTTrigramQuery A, TQVXKTTrigramQuery B) {
  TQVXKTTrigramQuery Q;
  Q.Kind = TQVXKTTrigramQuery::TKind::Or;
  Q.Children = {std::move(A), std::move(B)};
  return Q;
}

// The paths of the candidates of Query.
std::set<std::string> Candidates(TQVXKTIndexStore& Store, const TQVXKTTrigramQuery& Query) {
  TQVXKTIndexReading Reading(Store);
  const auto Files = Store.LoadFiles();
  const std::optional<TQVXKTIdSet> Ids = Reading.Candidates(Query);
  Reading.End();
  std::set<std::string> Out;
  if (!Ids) return {"(every file)"};
  Ids->ForEach([&](int64_t Id) {
    // A dead id is never a candidate: the reading takes them out.
    const auto F = std::find_if(Files->Files.begin(), Files->Files.end(), [&](const auto& G) { return G.Id == Id; });
    Out.insert(F != Files->Files.end() ? std::string(Files->PathOf(*F)) : "(dead " + std::to_string(Id) + ")");
    return true;
  });
  return Out;
}

// What each query lets through, as one table; equal before and after a
// merge.
std::vector<std::set<std::string>> Answers(TQVXKTIndexStore& Store) {
  std::vector<std::set<std::string>> Out;
  for (const TQVXKTTrigramQuery& Q :
       {Term("cat"), Term("dog"), Term("catfish"), Either(Term("fish"), Term("bird")), TQVXKTTrigramQuery()})
    Out.push_back(Candidates(Store, Q));
  return Out;
}

using TSet = std::set<std::string>;

// Each refresh that adds files writes one segment; the segments answer
// together, a file dropped or read again is no candidate by its old id,
// and a file the index cannot read is a candidate of every query.
TEST(IndexStore, SegmentsOfSuccessiveRefreshesAnswerTogether) {
  testing::TTempTree T;
  TQVXKTIndexStore Store(T.Path("i.db"), true, 5000);
  std::vector<int64_t> First;
  {
    TQVXKTIndexRefresh R(Store);
    First = AddFiles(R, {{"a", "the cat"}, {"b", "a dog"}, {"u", "UTF-16"}});
    R.Commit();
  }
  {
    TQVXKTIndexRefresh R(Store);
    // b read again: a new id; a dropped.
    R.Drop(First[0]);
    R.Drop(First[1]);
    const std::vector<int64_t> Second = AddFiles(R, {{"b", "a catfish"}, {"c", "one bird"}});
    EXPECT_GT(Second[0], First.back());
    R.Commit();
  }
  EXPECT_EQ(Store.SegmentCount(), 2);
  EXPECT_EQ(Store.DeadCount(), 2);
  const std::vector<TSet> Want = {{"b", "u"}, {"u"}, {"b", "u"}, {"b", "c", "u"}, {"(every file)"}};
  EXPECT_EQ(Answers(Store), Want);
  // A refresh that adds nothing writes no segment.
  {
    TQVXKTIndexRefresh R(Store);
    R.Commit();
  }
  EXPECT_EQ(Store.SegmentCount(), 2);
}

// Merging, whether for the number of segments or for the dead, changes no
// answer and leaves one segment without a dead id.
TEST(IndexStore, MergingKeepsTheAnswersAndDropsTheDead) {
  testing::TTempTree T;
  TQVXKTIndexStore Store(T.Path("i.db"), true, 5000);
  const char* const Texts[] = {"the cat", "a dog", "catfish", "bird", "UTF-16"};
  std::vector<int64_t> Ids;
  // One segment per refresh, up to the most a refresh leaves.
  for (int64_t S = 0; S < TQVXKTIndexRefresh::MaxSegments; ++S) {
    TQVXKTIndexRefresh R(Store);
    const std::string Path = "f" + std::to_string(S);
    for (const int64_t Id : AddFiles(R, {{Path, Texts[S % 5]}, {Path + "x", "x"}})) Ids.push_back(Id);
    R.Commit();
  }
  ASSERT_EQ(Store.SegmentCount(), TQVXKTIndexRefresh::MaxSegments);
  {
    TQVXKTIndexRefresh R(Store);
    R.Drop(Ids[0]);
    R.Commit();
  }
  const std::vector<TSet> Before = Answers(Store);
  EXPECT_EQ(Before[0], (TSet{"f2", "f4", "f5", "f7"}));
  // One more segment is one too many.
  {
    TQVXKTIndexRefresh R(Store);
    AddFiles(R, {{"g", "no such word"}});
    R.Commit();
  }
  EXPECT_EQ(Store.SegmentCount(), 1);
  EXPECT_EQ(Store.DeadCount(), 0);
  EXPECT_EQ(Answers(Store), Before);

  // The dead outnumber the live: merged with nothing added.
  {
    TQVXKTIndexRefresh R(Store);
    AddFiles(R, {{"h", "a cat"}});
    R.Commit();
  }
  ASSERT_EQ(Store.SegmentCount(), 2);
  const auto Files = Store.LoadFiles();
  {
    TQVXKTIndexRefresh R(Store);
    for (const TQVXKTIndexedFile& F : Files->Files)
      if (Files->PathOf(F) != "h" && Files->PathOf(F) != "f4") R.Drop(F.Id);
    R.Commit();
  }
  EXPECT_EQ(Store.SegmentCount(), 1);
  EXPECT_EQ(Store.DeadCount(), 0);
  EXPECT_EQ(Answers(Store), (std::vector<TSet>{{"h", "f4"}, {"f4"}, {"f4"}, {"f4"}, {"(every file)"}}));
}

// Past MaxSegments, a first segment larger than the rest together is left
// as it is and the rest merged: its dead ids stay dead, the others' go, and
// no answer changes.
TEST(IndexStore, ALargeFirstSegmentIsLeftOutOfTheMerge) {
  testing::TTempTree T;
  TQVXKTIndexStore Store(T.Path("i.db"), true, 5000);
  std::vector<int64_t> Big, Small;
  {
    TQVXKTIndexRefresh R(Store);
    std::vector<std::pair<std::string, std::string>> Files;
    for (int I = 0; I < 20; ++I) Files.emplace_back("big" + std::to_string(I), I % 2 ? "a dog" : "the cat");
    Big = AddFiles(R, Files);
    R.Commit();
  }
  for (int64_t S = 1; S < TQVXKTIndexRefresh::MaxSegments; ++S) {
    TQVXKTIndexRefresh R(Store);
    Small.push_back(AddFiles(R, {{"small" + std::to_string(S), "catfish"}})[0]);
    R.Commit();
  }
  {
    TQVXKTIndexRefresh R(Store);
    R.Drop(Big[0]);
    R.Drop(Small[0]);
    R.Commit();
  }
  const std::vector<TSet> Before = Answers(Store);
  {
    TQVXKTIndexRefresh R(Store);
    AddFiles(R, {{"last", "one bird"}});
    R.Commit();
  }
  EXPECT_EQ(Store.SegmentCount(), 2);
  EXPECT_EQ(Store.DeadCount(), 1);  // the big segment's
  std::vector<TSet> After = Answers(Store);
  After[3].erase("last");
  EXPECT_EQ(After, Before);
  EXPECT_EQ(Answers(Store)[3].count("last"), 1U);
}

// A posting, or the set of dead ids, that does not read is the index's
// damage, named with the file and the advice to rebuild, for a search and
// for a merge alike; never an answer.
TEST(IndexStore, ADamagedPostingIsAnErrorThatSaysSo) {
  testing::TTempTree T;
  const std::string File = T.Path("i.db");
  const char* const Damage[] = {
      "UPDATE postings SET ids = x'3a300000'",                    // cut short
      "UPDATE postings SET ids = ids || x'00'",                   // a byte beyond
      "UPDATE postings SET ids = x'00112233445566778899aabbcc'",  // not a bucket
      "UPDATE postings SET ids = x'0054043a300000'",              // its one posting (of CAT) cut short
      "INSERT INTO meta(key, value) VALUES('dead', x'0102')",
  };
  for (const char* Sql : Damage) {
    SCOPED_TRACE(Sql);
    std::filesystem::remove(File);
    {
      TQVXKTIndexStore Store(File, true, 5000);
      TQVXKTIndexRefresh R(Store);
      AddFiles(R, {{"a", "the cat"}});
      R.Commit();
    }
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(File.c_str(), &Db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(Db);
    TQVXKTIndexStore Store(File, true, 5000);
    for (int Way = 0; Way < 2; ++Way) {
      std::string Said;
      try {
        if (Way == 0) {
          Candidates(Store, Term("cat"));
        } else {
          // A dead id, so that there is something to merge.
          TQVXKTIndexRefresh R(Store);
          R.Drop(1);
          R.Merge();
        }
      } catch (const EQVXIndexError& E) {
        Said = E.what();
      }
      EXPECT_EQ(Said.rfind("Index \"" + File + "\": the index is damaged", 0), 0U) << Said;
      EXPECT_NE(Said.find("rebuild it"), std::string::npos) << Said;
    }
  }
}

}  // namespace
}  // namespace qvx
