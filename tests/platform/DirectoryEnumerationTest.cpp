/*
 * Checks directory listings, mask searches and single-entry lookups against small trees built in a
 * temporary folder. A listing takes in its names when it is constructed and hands them out by
 * index, with "." and ".." at 0 and 1, so the first real entry is at 2. Details of an entry are
 * looked up later, through the directory handle or, once that is released, by path, and several
 * tests go both ways and expect the same answers. Searches fill one record that is passed from
 * FindFirst to FindNext until a result other than 0.
 */
#include <qvx/platform/DirectoryEnumeration.h>
#include <qvx/platform/FileAttributes.h>
#include <qvx/platform/LongPath.h>

#include <gtest/gtest.h>

#include "support/DeepTree.h"
#include "support/TempTree.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qvx;

namespace {

using qvx::testing::TTempTree;

// A result of 0 means that F holds a match; anything else ends the loop. A failed search and one
// without matches both give an empty list here, so the tests of error codes call FindFirst
// themselves. FindClose runs in either case.
std::vector<std::string> FindAll(const std::string& Path, uint16_t Attr) {
  std::vector<std::string> Names;
  TSearchRec F;
  for (int32_t R = FindFirst(Path, Attr, F); R == 0; R = FindNext(F)) Names.push_back(F.Name);
  FindClose(F);
  return Names;
}

// Letter case is ignored for ASCII only: byte E9 does not match C9, though they are the two cases
// of one Latin-1 letter. A trailing ".*" also matches a name without a dot, as in README. A mask
// is matched against a bare name, so "d/x" does not find "x". The last row ends in a letter the
// name lacks; a matcher that tried every way to split the name among the stars would go through a
// great many before giving up.
TEST(FileMask, StarQuestionMarkCaseAndTheDotStarRule) {
  struct Case {
    const char* Name;
    const char* Mask;
    bool Match;
  };
  const Case Cases[] = {
      {"a.txt", "*.txt", true},
      {"A.TXT", "*.txt", true},
      {"a.txt", "*.TXT", true},
      {"a.txt.bak", "*.txt", false},
      {"txt", "*.txt", false},
      {"a.txt", "?.txt", true},
      {"ab.txt", "?.txt", false},
      {".txt", "?txt", true},
      {"abc", "a*c", true},
      {"ac", "a*c", true},
      {"abcbc", "a*bc", true},
      {"abcb", "a*bc", false},
      {"README", "*.*", true},
      {"README", "README.*", true},
      {"README.md", "README.*", true},
      {"READMEx", "README.*", false},
      {"a.b", "*", true},
      {".", "*", true},
      {"..", "*.*", true},
      {"x", "", false},
      {"x", "d/x", false},
      {"\xE9t\xE9", "\xC9*", false},
      {"\xE9t\xE9", "\xE9*", true},
      {"aaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*c", false},
  };
  for (const Case& C : Cases) EXPECT_EQ(MatchesFileMask(C.Name, C.Mask), C.Match) << C.Name << " ~ " << C.Mask;
}

// In plain byte order "-x" would come before ".", as '-' is 2D and '.' is 2E; the two dot entries
// are put first regardless. The rest is by byte value: 2D, 2E, B at 42, _ at 5F, a at 61.
TEST(DirectoryListing, DotEntriesFirstThenByteOrder) {
  TTempTree T;
  for (const char* N : {"b", "B", "a", "-x", "_y", ".hidden"}) T.File(N);
  TDirectoryListing L(T.Path());
  std::vector<std::string> Names;
  for (size_t I = 0; I < L.Count(); ++I) Names.push_back(L.Name(I));
  EXPECT_EQ(Names, (std::vector<std::string>{".", "..", "-x", ".hidden", "B", "_y", "a", "b"}));
  // A search for everything goes through the names in the listing's own order.
  EXPECT_EQ(FindAll(T.Path() + "/*", faAnyFile), Names);
}

// By size or last write, "." and ".." first, ties in the names' order;
// reversed, the whole order the other way round, ties too.
TEST(DirectoryListing, SortedBySizeOrLastWrite) {
  TTempTree T;
  // Each order has one tie: b and d are both one byte long, and a and c were both written at 300.
  const struct {
    const char* Name;
    const char* Content;
    time_t Written;
  } Files[] = {{"a", "333", 300}, {"b", "1", 100}, {"c", "22", 300}, {"d", "1", 200}};
  for (const auto& F : Files) {
    const std::string P = T.File(F.Name, F.Content);
    // Sets the access and the write time alike. Left to the clock, files made this quickly could
    // share a time or differ by chance.
    const struct timespec Times[2] = {{F.Written, 0}, {F.Written, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, P.c_str(), Times, 0), 0);
  }
  ::mkdir(T.Path("dir").c_str(), 0755);  // size 0, written now
  // Makes a new listing for every call, so no order starts from the one before. Released drops the
  // handle before sorting, and SortBy must then get sizes and times by path.
  auto Order = [&](TListingOrder By, bool Reverse, bool Released) {
    TDirectoryListing L(T.Path());
    if (Released) L.ReleaseHandle();
    L.SortBy(By, Reverse);
    std::string Names;
    for (size_t I = 0; I < L.Count(); ++I) Names += L.Name(I) + " ";
    return Names;
  };
  for (const bool Released : {false, true}) {
    SCOPED_TRACE(Released ? "by path" : "by handle");
    EXPECT_EQ(Order(TListingOrder::Size, false, Released), ". .. dir b d c a ");
    EXPECT_EQ(Order(TListingOrder::Size, true, Released), ". .. a c d b dir ");
    EXPECT_EQ(Order(TListingOrder::Modified, false, Released), ". .. b d a c dir ");
    EXPECT_EQ(Order(TListingOrder::Modified, true, Released), ". .. dir c a d b ");
    EXPECT_EQ(Order(TListingOrder::Name, true, Released), ". .. dir d c b a ");
    EXPECT_EQ(Order(TListingOrder::Name, false, Released), ". .. a b c d dir ");
  }
}

TEST(DirectoryListing, AttributesSizesAndLinksOnPosix) {
  TTempTree T;
  T.File("plain", "12345");
  ::chmod(T.File("locked", "x").c_str(), 0444);
  T.File(".dot", "abc");
  ::mkdir((T.Path() + "/dir").c_str(), 0755);
  ::mkfifo((T.Path() + "/fifo").c_str(), 0644);
  // Link targets are relative to the folder the link is in, not to the working directory.
  ASSERT_EQ(::symlink("plain", (T.Path() + "/tofile").c_str()), 0);
  ASSERT_EQ(::symlink("dir", (T.Path() + "/todir").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (T.Path() + "/dangling").c_str()), 0);

  struct Expect {
    const char* Name;
    uint16_t Attr;
    int64_t Size;
    bool SymLink, Regular, RealDir;
  };
  // In the listing's order, since rows and entries are paired by index. A link shows the
  // attributes and size of what it names: tofile has the 5 bytes of plain. One that names nothing
  // is a system file of size 0. RealDir is false for todir although it has faDirectory, so a walk
  // that goes by IsRealDirectory does not follow links.
  const Expect Expected[] = {
      {".", faDirectory, 0, false, false, true},
      {"..", faDirectory, 0, false, false, true},
      {".dot", faArchive | faHidden, 3, false, true, false},
      {"dangling", faSysFile, 0, true, false, false},
      {"dir", faDirectory, 0, false, false, true},
      {"fifo", faSysFile, 0, false, false, false},
      {"locked", faArchive | faReadOnly, 1, false, true, false},
      {"plain", faArchive, 5, false, true, false},
      {"todir", faDirectory, 0, true, false, false},
      {"tofile", faArchive, 5, true, true, false},
  };
  TDirectoryListing L(T.Path());
  // Must end the test on a mismatch: with more entries than rows, the loop would read past the end
  // of the table.
  ASSERT_EQ(L.Count(), std::size(Expected));
  for (size_t I = 0; I < L.Count(); ++I) {
    const Expect& E = Expected[I];
    SCOPED_TRACE(E.Name);
    TSearchRec R;
    ASSERT_TRUE(L.Examine(I, R));
    EXPECT_EQ(R.Name, E.Name);
    EXPECT_EQ(R.Attr, E.Attr);
    EXPECT_EQ(R.Size, E.Size);
    EXPECT_EQ(R.SymLink, E.SymLink);
    EXPECT_EQ(R.Regular, E.Regular);
    EXPECT_EQ(L.IsRealDirectory(I), E.RealDir);
    EXPECT_EQ(L.IsSymLink(I), E.SymLink);
    EXPECT_EQ(L.IsLinkToDirectory(I), E.SymLink && (E.Attr & faDirectory) != 0);
    // The handle-free path gives the same answers.
    TSearchRec ByPath;
    ASSERT_TRUE(ReadEntryInfo(T.Path(), E.Name, ByPath));
    EXPECT_EQ(ByPath.Attr, R.Attr);
    EXPECT_EQ(ByPath.LastWriteTime, R.LastWriteTime);
  }
}

TEST(DirectoryListing, TimesAreTheFilesUtcTimesAtFullPrecision) {
  TTempTree T;
  std::string P = T.File("f", "x");
  // Two different times, so that mixing up access and write would show. The nanoseconds are
  // multiples of 100, so a count in steps of 100 ns holds them without loss.
  timespec Times[2] = {{1000000000, 123456700}, {1200000000, 987654300}};  // access, write
  ASSERT_EQ(::utimensat(AT_FDCWD, P.c_str(), Times, 0), 0);
  TSearchRec R;
  ASSERT_TRUE(ReadEntryInfo(T.Path(), "f", R));
  EXPECT_EQ(R.LastAccessTime, FileTimeFromUnix(1000000000, 123456700));
  EXPECT_EQ(R.LastWriteTime, FileTimeFromUnix(1200000000, 987654300));
  // Birth time or status change: in any case written during this test.
  EXPECT_GT(R.CreationTime, FileTimeFromUnix(::time(nullptr) - 600, 0));
}

TEST(FindFirst, AttributeFilterMaskAndFailures) {
  TTempTree T;
  T.File("a.txt");
  T.File(".h.txt");
  ::mkdir((T.Path() + "/d.txt").c_str(), 0755);
  ::mkfifo((T.Path() + "/p.txt").c_str(), 0644);
  // Attr says what may appear besides ordinary files. With 0, the hidden file, the directory and
  // the FIFO are all left out; faDirectory adds the directory and still lets a.txt through.
  EXPECT_EQ(FindAll(T.Path() + "/*.txt", 0), (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(FindAll(T.Path() + "/*.txt", faDirectory), (std::vector<std::string>{"a.txt", "d.txt"}));
  EXPECT_EQ(FindAll(T.Path() + "/*.txt", faAnyFile), (std::vector<std::string>{".h.txt", "a.txt", "d.txt", "p.txt"}));

  TSearchRec F;
  EXPECT_EQ(FindFirst(T.Path() + "/*.none", faAnyFile, F), ENOENT);
  // Nothing after the slash is an empty mask, which matches no name, so this ends like a search
  // without a match.
  EXPECT_EQ(FindFirst(T.Path() + "/", faAnyFile, F), ENOENT);
  EXPECT_NE(FindFirst(T.Path() + "/missing/*", faAnyFile, F), 0);
  // Going on after a failed FindFirst is allowed and reports that there is nothing more.
  EXPECT_EQ(FindNext(F), ENOENT);
}

TEST(FindFirst, RootAndCurrentDirectory) {
  EXPECT_FALSE(FindAll("/*", faAnyFile).empty());
  TTempTree T;
  T.File("only");
  std::string Old = std::filesystem::current_path();
  ASSERT_EQ(::chdir(T.Path().c_str()), 0);
  // A mask without a folder searches the working directory, and the empty path below lists it.
  std::vector<std::string> Here = FindAll("o*", faAnyFile);
  TDirectoryListing Current("");
  // Goes back before anything else is checked: the working directory belongs to the whole process,
  // and the temporary folder is about to be removed. The listing made before still has its
  // entries: ".", ".." and "only".
  ASSERT_EQ(::chdir(Old.c_str()), 0);
  EXPECT_EQ(Here, (std::vector<std::string>{"only"}));
  EXPECT_EQ(Current.Count(), 3u);
}

// The constructor does not throw. A count of 0 instead of 2 sets a failed listing apart from an
// empty directory, which still has its two dot entries.
TEST(DirectoryListing, UnreadableOrMissingDirectoriesListNothing) {
  TTempTree T;
  EXPECT_EQ(TDirectoryListing(T.Path() + "/missing").Count(), 0u);
  EXPECT_EQ(TDirectoryListing(T.File("file")).Count(), 0u);
  // Root may read a directory whatever its mode, so mode 0000 would prove nothing there.
  if (::geteuid() != 0) {
    std::string Locked = T.Path() + "/locked";
    ::mkdir(Locked.c_str(), 0000);
    EXPECT_EQ(TDirectoryListing(Locked).Count(), 0u);
  }
}

TEST(DirectoryListing, ExamineReportsAVanishedEntry) {
  TTempTree T;
  std::string P = T.File("gone");
  TDirectoryListing L(T.Path());
  ::unlink(P.c_str());
  TSearchRec R;
  // The name is still listed, as names are taken in once, but Examine looks at the disk and
  // reports the loss both through the handle and by path. The last check shows that "." can still
  // be examined without the handle, so the failures are due to the missing file.
  ASSERT_EQ(L.Name(2), "gone");
  EXPECT_FALSE(L.Examine(2, R));
  L.ReleaseHandle();
  EXPECT_FALSE(L.Examine(2, R));
  EXPECT_TRUE(L.Examine(0, R));
}

// Below a path longer than the system lets one name, a directory is listed
// and examined and its files opened and looked at as anywhere else, whether
// the walk goes down, beside or back up; what is not there stays an error.
TEST(DirectoryListing, BelowAPathLongerThanTheSystemsLimit) {
  TTempTree T;
  qvx::testing::TDeepTree Deep(T.Root(), PATH_MAX / 2 + 50);
  Deep.Write("f.txt", "deep");
  Deep.MakeSibling();
  // The rest only means something if even the folder above the bottom one has a path over the
  // limit, so the test stops here if the tree came out shorter.
  ASSERT_GT(Deep.Above().size(), static_cast<size_t>(PATH_MAX));
  // The second round starts with whatever the first has left held, after going beside, back up and
  // to paths that do not exist, and must give the same answers.
  for (int Round = 0; Round < 2; ++Round) {
    TDirectoryListing Bottom(Deep.Bottom());
    EXPECT_EQ(Bottom.Error(), 0) << Round;
    ASSERT_EQ(Bottom.Count(), 3u) << Round;
    EXPECT_EQ(Bottom.Name(2), "f.txt");
    TSearchRec Rec;
    ASSERT_TRUE(Bottom.Examine(2, Rec)) << Round;
    EXPECT_EQ(Rec.Size, 4);
    Bottom.ReleaseHandle();
    ASSERT_TRUE(Bottom.Examine(2, Rec)) << Round;
    EXPECT_TRUE(Rec.Regular);
    EXPECT_FALSE(Bottom.IsRealDirectory(2));
    ASSERT_TRUE(Bottom.Reopen());

    TSearchRec Read;
    ASSERT_TRUE(ReadEntryInfo(Deep.Bottom(), "f.txt", Read)) << Round;
    EXPECT_EQ(Read.Size, 4);
    const int Fd = OpenLongPath(Deep.Bottom() + "f.txt", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0) << Round;
    // Filled with zeros and longer than the text, so the four bytes read are already a terminated
    // string.
    char Text[8] = {};
    EXPECT_EQ(::read(Fd, Text, sizeof Text), 4);
    EXPECT_STREQ(Text, "deep");
    ::close(Fd);

    // Beside, then back up: the directory held for the bottom one is no
    // help there, and must not stand in for them.
    TDirectoryListing Sibling(Deep.Above() + "e/");
    EXPECT_EQ(Sibling.Error(), 0);
    EXPECT_EQ(Sibling.Count(), 2u);
    TDirectoryListing Above(Deep.Above());
    // The two dot entries, then "d", which leads on to the bottom, and its sibling "e".
    ASSERT_EQ(Above.Count(), 4u);
    EXPECT_EQ(Above.Name(2), "d");
    EXPECT_TRUE(Above.IsRealDirectory(3));
    struct stat St {};
    ASSERT_EQ(StatLongPath(Deep.Above() + "e", St), 0);
    EXPECT_TRUE(S_ISDIR(St.st_mode));

    EXPECT_EQ(TDirectoryListing(Deep.Bottom() + "none/").Error(), ENOENT);
    EXPECT_FALSE(ReadEntryInfo(Deep.Bottom(), "none", Read));
    EXPECT_EQ(OpenLongPath(Deep.Bottom() + "none/f.txt", O_RDONLY), -1);
    // Checked right after the call, before anything else can change errno. A missing folder on the
    // way gives ENOENT; going on below a regular file, as in f.txt/x, gives ENOTDIR.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(StatLongPath(Deep.Bottom() + "f.txt/x", St), -1);
    EXPECT_EQ(errno, ENOTDIR);
  }
}

}  // namespace
