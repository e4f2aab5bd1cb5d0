// The index's store: the snapshot of the files table reads back as written
// and is refused whenever it is not of this machine's form or its sizes do
// not add up; a refresh transaction that goes unfinished leaves the file
// byte for byte as it was, and one committed changes it.
#include <qvx/index/internal/IndexSnapshot.h>
#include <qvx/index/internal/IndexStore.h>

#include <gtest/gtest.h>

#include "support/TempTree.h"

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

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

std::string Bytes(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Every kind of write a refresh makes, in one transaction.
void WriteEveryKind(TQVXKTIndexRefresh& Refresh, const TQVXKTIndexedFiles& Files) {
  Refresh.BeginBulk();
  Refresh.Drop(Files.Files[0].Id);
  Refresh.AddDeadRows(1);
  TQVXKTIndexedFiles Now;
  Now.Add(Files.PathOf(Files.Files[1]), Files.Files[1]);
  const int64_t Id = Refresh.Add("/t/new.txt", {5, 1, 1, 9, 1}, 2, "ABCDEF");
  Now.Add("/t/new.txt", TQVXKTIndexedFile{Id, {5, 1, 1, 9, 1}, 2});
  Now.Index();
  Refresh.WriteSnapshot(Now);
  Refresh.EndBulk();
}

TEST(IndexStore, ARefreshThatGoesUnfinishedRollsBack) {
  testing::TTempTree T;
  const std::string File = T.Path("i.db");
  {
    TQVXKTIndexStore Store(File, true, 5000);
    TQVXKTIndexRefresh Refresh(Store);
    Refresh.Add("/t/a.txt", {3, 1, 1, 1, 1}, 2, "ABC");
    Refresh.Add("/t/b.txt", {3, 1, 1, 2, 1}, 2, "DEF");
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
    EXPECT_EQ(Again.DeadRows(), 0);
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

}  // namespace
}  // namespace qvx
