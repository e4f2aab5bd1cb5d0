/*
 * Checks the plain functions that decide which directory entries a file search accepts and what it
 * records of them. Mask lists are split and expanded first, then attribute sets become a bit word,
 * and that word joins size limits and date bounds in one pass-or-fail answer per entry. The last
 * tests turn an accepted entry into a result record. Entries are built in memory, so no file is
 * read, and tests that depend on local time pin the time zone first.
 */
#include <qvx/filesearch/FileFilters.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FileAttributes.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "../support/TimeZone.h"

using namespace qvx;

namespace {

using qvx::testing::TimeZone;

TEST(SplitList, SemicolonsSeparateAndNothingIsTrimmed) {
  using V = std::vector<std::string>;
  EXPECT_EQ(QVXKTSplitList(""), V{""});
  EXPECT_EQ(QVXKTSplitList("a"), V{"a"});
  EXPECT_EQ(QVXKTSplitList("*.txt;*.md"), (V{"*.txt", "*.md"}));
  // A separator at either end still delimits an item: "a;" is two items, the second empty.
  // Dropping it would make the join below lose the semicolon.
  EXPECT_EQ(QVXKTSplitList("a;"), (V{"a", ""}));
  EXPECT_EQ(QVXKTSplitList(";a"), (V{"", "a"}));
  EXPECT_EQ(QVXKTSplitList(";;"), (V{"", "", ""}));
  EXPECT_EQ(QVXKTSplitList(" a ; b"), (V{" a ", " b"}));
  // Joining gives back what splitting took apart.
  for (const char* List : {"", "a", "*.txt;*.md", "a;", ";a", ";;", " a ; b"})
    EXPECT_EQ(QVXKTJoinList(QVXKTSplitList(List)), List);
}

TEST(SplitMasks, AHundredMasksFitAndOneMoreIsRefused) {
  // The string starts with one mask and the loop adds 99, so it holds exactly 100, the largest
  // list accepted.
  std::string Hundred = "m";
  for (int I = 1; I < 100; ++I) Hundred += ";m";
  EXPECT_EQ(QVXKTSplitMasks(Hundred).size(), 100u);
  EXPECT_THROW(QVXKTSplitMasks(Hundred + ";m"), EListError);
  // An empty mask counts too.
  EXPECT_THROW(QVXKTSplitMasks(Hundred + ";"), EListError);
}

// Each item is the plain masks of its glob, in its place; the hundred are
// counted after the expansion, and a glob refused refuses the list.
TEST(SplitMasks, GlobsBecomeTheirPlainMasksInTheirPlace) {
  using V = std::vector<std::string>;
  // Four items become six masks: the braces give two, the set gives two, and the item after the
  // last semicolon stays as an empty mask. The order matters because the walk tries masks in this
  // order.
  EXPECT_EQ(QVXKTSplitMasks("a;*.{c,h};[xy]z;"), (V{"a", "*.c", "*.h", "xz", "yz", ""}));
  // What is no glob stays as it is: an unclosed '[' or '{' stands for itself.
  EXPECT_EQ(QVXKTSplitMasks("*.[ch;{a,b;a}b;x,y"), (V{"*.[ch", "{a,b", "a}b", "x,y"}));
  // Exclusion lists drop their empty items, where the file mask list above keeps them.
  EXPECT_EQ(QVXKTSplitExcludeMasks(";*.{o,a};"), (V{"*.o", "*.a"}));
  std::string Ninety = "m";
  for (int I = 1; I < 90; ++I) Ninety += ";m";
  // Counting follows expansion: 90 masks and the ten digits of the set make 100, which fits. One
  // more plain mask makes 101 and is refused, though the list has only 92 items.
  EXPECT_EQ(QVXKTSplitMasks(Ninety + ";[0-9]").size(), 100u);
  EXPECT_THROW(QVXKTSplitMasks(Ninety + ";m;[0-9]"), EListError);
  // A negated set is refused, and so is a pair of letter ranges, which would come to 26 * 26 = 676
  // masks.
  for (const char* Refused : {"*.[!o]", "[a-z][a-z]"}) {
    // The exception is caught by hand because its text is checked too: it has to name the glob at
    // fault, not the whole list.
    try {
      QVXKTSplitMasks(std::string("a;") + Refused);
      ADD_FAILURE() << Refused;
    } catch (const EListError& E) {
      EXPECT_NE(std::string(E.what()).find(Refused), std::string::npos) << E.what();
    }
  }
}

TEST(RequiredAttributes, AnyFileOrTheSumOfTheOthers) {
  EXPECT_EQ(QVXKTRequiredAttributes({fmReadOnly, fmHidden}), 0x03);
  // fmAnyfile overrides whatever stands beside it and gives 0x3F, the same word as no attribute
  // requirement at all. Other members simply add their bits, as in 0x01 + 0x02 + 0x04 + 0x20 =
  // 0x27 below.
  EXPECT_EQ(QVXKTRequiredAttributes({fmArchive, fmAnyfile}), 0x3F);
  EXPECT_EQ(QVXKTRequiredAttributes({}), 0);
  EXPECT_EQ(QVXKTRequiredAttributes({fmReadOnly, fmArchive, fmSystem, fmHidden}), 0x27);
}

// Sets only what the size, name and attribute filters look at. Tests that compare or record dates
// fill in the time fields themselves.
TSearchRec Entry(const std::string& Name, uint16_t Attr, int64_t Size) {
  TSearchRec R;
  R.Name = Name;
  R.Attr = Attr;
  R.Size = Size;
  return R;
}

TEST(PassesFilters, SizeNamesAndRequiredAttributes) {
  const TQVXKTDateBounds NoBounds;
  struct Case {
    const char* What;
    TSearchRec E;
    int64_t Min, Max;
    uint16_t Word;
    bool Pass;
  };
  // The value needs more than 32 bits. Cut to its low 32 bits it would read as 1 GiB and wrongly
  // fail the 4 GiB minimum in the table.
  const int64_t Big = int64_t(5) << 30;  // 5 GiB: filtered by its real size
  // A Max of 0 means no upper limit, and both limits are inclusive. With the word 0x3F an
  // archive-only file passes, so that word demands nothing; for smaller words each tested bit must
  // be present in the entry.
  const Case Cases[] = {
      {"at least min", Entry("f", faArchive, 10), 10, 0, 0x3F, true},
      {"below min", Entry("f", faArchive, 9), 10, 0, 0x3F, false},
      {"exactly min=max", Entry("f", faArchive, 10), 10, 10, 0x3F, true},
      {"above max", Entry("f", faArchive, 11), 10, 10, 0x3F, false},
      {"huge above 4 GiB min", Entry("f", faArchive, Big), int64_t(4) << 30, 0, 0x3F, true},
      {"huge above max", Entry("f", faArchive, Big), 0, int64_t(4) << 30, 0x3F, false},
      {"dot", Entry(".", faDirectory, 0), 0, 0, 0x3F, false},
      {"dotdot", Entry("..", faDirectory, 0), 0, 0, 0x3F, false},
      {"ro+hidden required, has r,h,a", Entry(".f", faReadOnly | faHidden | faArchive, 0), 0, 0, 0x03, true},
      {"ro+hidden required, has r only", Entry("f", faReadOnly, 0), 0, 0, 0x03, false},
      {"nothing required", Entry("f", 0, 0), 0, 0, 0, true},
      {"volume and directory bits are not tested", Entry("f", faArchive, 0), 0, 0, 0x18, true},
      {"archive required, directory", Entry("d", faDirectory, 0), 0, 0, faArchive, false},
      {"system required, fifo", Entry("p", faSysFile, 0), 0, 0, faSysFile, true},
  };
  for (const Case& C : Cases) EXPECT_EQ(QVXKTPassesFilters(C.E, C.Min, C.Max, C.Word, NoBounds, {}), C.Pass) << C.What;
}

TEST(CompareFileDate, InclusiveToTheMillisecondOfTheBound) {
  TFileTime Ft;
  ASSERT_TRUE(SystemTimeToFileTime({2020, 5, 17, 8, 30, 15, 123}, Ft));
  // At 100 ns a tick this adds 0.4567 ms, less than one millisecond, so the comparison with Same
  // must still come out equal.
  Ft.Ticks += 4567;  // a file system's sub-millisecond part
  const TDateTime Same = EncodeDateTime(2020, 5, 17, 8, 30, 15, 123);
  const TDateTime Later = EncodeDateTime(2020, 5, 17, 8, 30, 15, 124);
  EXPECT_EQ(QVXKTCompareFileDate(Ft, Same), 0);
  EXPECT_LT(QVXKTCompareFileDate(Ft, Later), 0);
  EXPECT_GT(QVXKTCompareFileDate(Ft, EncodeDateTime(2020, 5, 17, 8, 30, 15, 122)), 0);
  // Beyond the calendar every file time is earlier.
  EXPECT_LT(QVXKTCompareFileDate(Ft, 1e12), 0);
  // An infinite bound cannot be converted to a calendar date, yet it must order like a very late
  // one and not fail.
  EXPECT_LT(QVXKTCompareFileDate(Ft, std::numeric_limits<double>::infinity()), 0);
}

TEST(PassesFilters, DateBoundsCompareLocalFileTimesAndOnlyWhenInForce) {
  // EST5 is five hours behind UTC with no summer time, so the May date below is shifted by exactly
  // five hours on any machine.
  TimeZone Zone("EST5");
  TSearchRec E = Entry("f", faArchive, 1);
  // Written 2020-05-17 13:30:15.123 UTC, which is 08:30:15.123 local.
  ASSERT_TRUE(SystemTimeToFileTime({2020, 5, 17, 13, 30, 15, 123}, E.LastWriteTime));
  // With all three stamps equal, one expected result serves the created, accessed and modified
  // bounds in the loops.
  E.CreationTime = E.LastAccessTime = E.LastWriteTime;
  const TDateTime AtWrite = EncodeDateTime(2020, 5, 17, 8, 30, 15, 123);
  const TDateTime MsLater = EncodeDateTime(2020, 5, 17, 8, 30, 15, 124);

  // Sets a single bound and passes separately which checks are in force, so a bound can be present
  // without being applied.
  auto Passes = [&](TQVXKTCheckDate Check, TDateTime Bound, TQVXKTCheckDates InForce) {
    TQVXKTDateBounds B;
    B.Bound[Check] = Bound;
    return QVXKTPassesFilters(E, 0, 0, 0x3F, B, InForce);
  };
  for (TQVXKTCheckDate After : {scdCreateAfter, scdAccessedAfter, scdModifiedAfter}) {
    EXPECT_TRUE(Passes(After, AtWrite, {After}));
    EXPECT_FALSE(Passes(After, MsLater, {After}));
    EXPECT_TRUE(Passes(After, MsLater, {}));  // not in CheckDates
    EXPECT_TRUE(Passes(After, 0, {After}));   // in force but still 0
  }
  for (TQVXKTCheckDate Before : {scdCreateBefore, scdAccessedBefore, scdModifiedBefore}) {
    EXPECT_TRUE(Passes(Before, AtWrite, {Before}));
    EXPECT_FALSE(Passes(Before, EncodeDateTime(2020, 5, 17, 8, 30, 15, 122), {Before}));
  }
}

TEST(FileTimeToDateTime, LocalTimeThroughTheDosForm) {
  TimeZone Zone("EST5");
  TFileTime Utc;
  ASSERT_TRUE(SystemTimeToFileTime({2004, 7, 9, 17, 45, 31, 700}, Utc));
  // 17:45:31.7 UTC is 12:45:31.7 local. The DOS form counts seconds in steps of two and has no
  // milliseconds, which leaves 12:45:30.
  EXPECT_EQ(QVXKTFileTimeToDateTime(Utc), EncodeDateTime(2004, 7, 9, 12, 45, 30, 0));
  // DOS dates begin in 1980, so an earlier time has no such form and comes back as 0.
  ASSERT_TRUE(SystemTimeToFileTime({1979, 6, 1, 0, 0, 0, 0}, Utc));
  EXPECT_EQ(QVXKTFileTimeToDateTime(Utc), 0);
}

TEST(AttributeText, OneLetterPerBitInItsOrder) {
  // The letters follow their own fixed order, not the order of the bit values: hidden is 0x02 but
  // its letter comes last.
  EXPECT_EQ(QVXKTAttributeText(0x3F), "rasvdh");
  EXPECT_EQ(QVXKTAttributeText(faDirectory), "d");
  EXPECT_EQ(QVXKTAttributeText(faArchive | faReadOnly), "ra");
  EXPECT_EQ(QVXKTAttributeText(0), "");
  // The volume and directory bits have no member in the resulting set, and a full word does not
  // turn into fmAnyfile.
  EXPECT_EQ(QVXKTAttributeSet(0x3F), (TQVXKTFileAttributes{fmReadOnly, fmArchive, fmSystem, fmHidden}));
}

TEST(FillRecord, OnlyTheFieldsAskedFor) {
  TimeZone Zone("UTC0");
  // 3 * 2^31 is 6 GiB, so a size squeezed through 32 bits would show up in the record. The times
  // below use an even second, which the two-second DOS step leaves unchanged.
  TSearchRec E = Entry(".cfg", faArchive | faHidden, int64_t(3) << 31);
  ASSERT_TRUE(SystemTimeToFileTime({2001, 2, 3, 4, 5, 6, 0}, E.CreationTime));
  ASSERT_TRUE(SystemTimeToFileTime({2002, 2, 3, 4, 5, 6, 0}, E.LastAccessTime));
  ASSERT_TRUE(SystemTimeToFileTime({2003, 2, 3, 4, 5, 6, 0}, E.LastWriteTime));

  TQVXKTFileRecord Default;
  // The entry carries attributes, a size and dates, so the blanks checked below show that fields
  // not asked for are left alone.
  QVXKTFillRecord(Default, "/d/", E, {srsDir, srsFilename});
  EXPECT_EQ(Default.Dir, "/d/");
  EXPECT_EQ(Default.FileName, ".cfg");
  EXPECT_TRUE(Default.Attributes.Empty());
  EXPECT_EQ(Default.AttributeText, "");
  EXPECT_EQ(Default.Size, 0);
  EXPECT_EQ(Default.CreateDate + Default.LastAccessDate + Default.LastModifiedDate, 0);

  TQVXKTFileRecord All;
  QVXKTFillRecord(All, "/d/", E,
                  {srsDir, srsFilename, srsAttr, srsSize, srsCreateDate, srsLastAccessDate, srsLastModifiedDate});
  EXPECT_EQ(All.Attributes, (TQVXKTFileAttributes{fmArchive, fmHidden}));
  EXPECT_EQ(All.AttributeText, "ah");
  EXPECT_EQ(All.Size, int64_t(3) << 31);
  EXPECT_EQ(All.CreateDate, EncodeDateTime(2001, 2, 3, 4, 5, 6, 0));
  EXPECT_EQ(All.LastAccessDate, EncodeDateTime(2002, 2, 3, 4, 5, 6, 0));
  EXPECT_EQ(All.LastModifiedDate, EncodeDateTime(2003, 2, 3, 4, 5, 6, 0));
}

}  // namespace
