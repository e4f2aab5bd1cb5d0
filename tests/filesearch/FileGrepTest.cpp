/*
 * Drives the file search component over temporary directory trees and compares the exact sequence
 * of events it raises with the one expected. Most tests build a tree, set directories, masks and
 * filters, call Execute, then read the recorder's log and the component's found list. The later
 * groups cover content tests on one or several threads, cancelling, nested and message-driven
 * searches, and destroying the component from inside its own events. Pump hooks and dialog hooks
 * are shared by the whole process, so each test that sets one puts the old one back.
 */
#include "FileSearchFixture.h"

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FormText.h>
#include <qvx/platform/MessageDialog.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvx;
using qvx::testing_support::PumpUntil;
using qvx::testing_support::TRecorder;
using qvx::testing::TTempTree;
using V = std::vector<std::string>;

namespace {

// A non-threaded component over a tree, with every event recorded.
struct Search {
  // Declared first and therefore destroyed last, so the tree outlives the component that searches
  // it.
  TTempTree Tree;
  TQVXSearchFileGrep Grep{nullptr};
  TRecorder Rec;

  Search() {
    // A new component is threaded by default. Switched off, Execute returns only when the search
    // is over, and a test can check the results on the next line.
    Grep.SetThreadedSearch(false);
    // The recorder needs the root to shorten paths to the "~/A/a" form in which the tests state
    // their expectations, since the real root differs from run to run.
    Rec.Root = Tree.Root();
    Rec.Attach(Grep);
  }
  // Turns names relative to the tree into the full paths the component takes: "A;B" becomes two
  // absolute paths joined by a semicolon again. The order is kept, and the walk follows it.
  void In(const std::string& RelDirs, const std::string& Masks) {
    std::string Dirs;
    for (const std::string& D : QVXKTSplitList(RelDirs)) Dirs += (Dirs.empty() ? "" : ";") + Tree.Path(D);
    Grep.SetDirs(Dirs);
    Grep.SetFileMasks(Masks);
  }
  // Reads the component's own list, which is kept apart from the recorder's log. Comparing both
  // shows whether events and list agree.
  V Found() const {
    V Out;
    for (const std::string& P : Grep.FoundList()->ToVector()) Out.push_back(Rec.Short(P));
    return Out;
  }
};

// ---------------------------------------------------------------- properties

TEST(FileGrep, ANewComponent) {
  TQVXSearchFileGrep G(nullptr);
  EXPECT_TRUE(G.ThreadedSearch());
  EXPECT_TRUE(G.RecurseSubDirs());
  EXPECT_TRUE(G.InternalFoundList());
  EXPECT_EQ(G.ThreadPriority(), tpNormal);
  EXPECT_EQ(G.MinSize(), 0);
  EXPECT_EQ(G.MaxSize(), 0);
  EXPECT_EQ(G.Attributes(), TQVXKTFileAttributes{fmAnyfile});
  EXPECT_EQ(G.ResultValues(), (TQVXKTResults{srsDir, srsFilename}));
  // The six date bounds below have a preset value, but with no check in force none of them filters
  // anything.
  EXPECT_TRUE(G.CheckDates().Empty());
  for (TQVXKTDateTime* D : {G.CreatedAfter(), G.CreatedBefore(), G.AccessedAfter(), G.AccessedBefore(),
                            G.ModifiedAfter(), G.ModifiedBefore()})
    EXPECT_EQ(D->DateTime(), 32874.0);
  EXPECT_EQ(G.SearchString(), "");
  EXPECT_EQ(G.DlgBuilderOptions().ToBits(), 0x153);
  EXPECT_EQ(G.FoundList()->Count(), 0);
  ASSERT_NE(G.Refine(), nullptr);
  // The inner refine is owned by the component, so callers may use the pointer but must not delete
  // it.
  EXPECT_EQ(G.Refine()->Owner(), &G);
  EXPECT_EQ(G.Refine()->NearestLength(), 50);
  EXPECT_FALSE(G.Refine()->MatchCase());
  EXPECT_FALSE(G.Refine()->WholeWordsOnly());
}

TEST(FileGrep, GetAttrAndGetCheckDate) {
  TQVXSearchFileGrep G(nullptr);
  G.SetAttributes({fmReadOnly, fmHidden});
  EXPECT_EQ(G.getAttr(), 0x03);
  G.SetAttributes({fmArchive, fmAnyfile});
  EXPECT_EQ(G.getAttr(), 0x3F);
  G.SetAttributes({});
  EXPECT_EQ(G.getAttr(), 0);

  G.ModifiedAfter()->SetDateTime(40000.5);
  // The bound holds 40000.5 but is not yet among the checks in force, so it reads as 0, the value
  // that means no bound. Adding it to CheckDates reveals the stored date.
  EXPECT_EQ(G.GetCheckDate(scdModifiedAfter), 0);
  G.SetCheckDates({scdModifiedAfter});
  EXPECT_EQ(G.GetCheckDate(scdModifiedAfter), 40000.5);
  EXPECT_EQ(G.GetCheckDate(scdModifiedBefore), 0);
}

TEST(FileGrep, WritingABoundCopiesIntoThatBoundOnly) {
  TQVXSearchFileGrep G(nullptr);
  TQVXKTDateTime Value;
  Value.SetDateTime(41000.25);
  // The pointer is kept to show that the setter copies the value into the existing object. Code
  // holding the pointer goes on seeing the current bound.
  TQVXKTDateTime* Own = G.AccessedBefore();
  G.SetAccessedBefore(&Value);
  EXPECT_EQ(G.AccessedBefore(), Own);
  EXPECT_EQ(G.AccessedBefore()->DateTime(), 41000.25);
  EXPECT_EQ(G.AccessedAfter()->DateTime(), 32874.0);
  // The six bounds have the indices 0 to 5, and an index beyond them is ignored without an error.
  // A source object of the wrong class, or none, raises an error instead and leaves the bound as
  // it was.
  G.SetDateTime(6, &Value);  // no such bound
  TStringList Foreign;
  EXPECT_THROW(G.SetDateTime(0, &Foreign), EConvertError);
  EXPECT_THROW(G.SetCreatedAfter(nullptr), EConvertError);
  EXPECT_EQ(G.CreatedAfter()->DateTime(), 32874.0);
}

TEST(FileGrep, SearchOptionsReachTheInnerRefineAtOnce) {
  TQVXSearchFileGrep G(nullptr);
  G.SearchOptions()->SetMatchCase(true);
  EXPECT_TRUE(G.Refine()->MatchCase());
  G.SearchOptions()->SetWholeWordsOnly(true);
  G.SearchOptions()->SetNearestLength(7);
  EXPECT_TRUE(G.Refine()->WholeWordsOnly());
  EXPECT_EQ(G.Refine()->NearestLength(), 7);
  // A fresh options object carries the defaults, so assigning it must undo all three changes in
  // the inner refine, bringing the nearest length from 7 back to 50.
  TQVXSearchOptions Other;
  G.SetSearchOptions(&Other);
  EXPECT_EQ(G.Refine()->NearestLength(), 50);
  EXPECT_FALSE(G.Refine()->MatchCase());
}

TEST(FileGrep, AnInvalidSearchStringIsShownAndTheOldOneKept) {
  TQVXSearchFileGrep G(nullptr);
  std::vector<std::string> Shown;
  // The hook stands in for the modal dialog, which would otherwise stop the test. It records the
  // message, the dialog type and the buttons, so the check below covers all three.
  TMessageDialogHook Old = SetMessageDialogHook([&](const std::string& Msg, TMsgDlgType T, TMsgDlgButtons B, int32_t) {
    Shown.push_back(Msg + (T == mtError ? " [error]" : "") + (B == TMsgDlgButtons{mbYes} ? " [yes]" : ""));
    return mrYes;
  });
  G.SetSearchString("cat AND dog");
  EXPECT_EQ(G.SearchString(), "cat AND dog");
  EXPECT_EQ(G.Refine()->Template(), "cat AND dog");
  EXPECT_EQ(G.SearchStringError(), "");
  G.SetSearchString("AND AND");
  EXPECT_EQ(G.SearchString(), "cat AND dog");
  EXPECT_EQ(Shown, V{"Invalid search expression [error] [yes]"});
  // The dialog shows a general sentence, while SearchStringError keeps the parser's first message,
  // which tells what is wrong with the expression.
  EXPECT_EQ(G.SearchStringError(), G.Refine()->Messages()->Get(0));
  EXPECT_NE(G.SearchStringError(), "");

  // The current expression again compiles nothing.
  G.Refine()->Code()->Clear();
  // The compiled code was emptied by hand just before, so a count still at 0 shows that setting
  // the same expression again did not compile it. The error left by the failed attempt is cleared
  // all the same.
  G.SetSearchString("cat AND dog");
  EXPECT_EQ(G.Refine()->Code()->Count(), 0);
  EXPECT_EQ(G.SearchStringError(), "");

  // Without the dialog the parser's message is all there is.
  G.SetInvalidSearchStringDialog(false);
  G.SetSearchString("(cat");
  EXPECT_EQ(G.SearchString(), "cat AND dog");
  EXPECT_NE(G.SearchStringError(), "");
  G.SetInvalidSearchStringDialog(true);

  G.SetSearchString("");
  EXPECT_EQ(G.SearchString(), "");
  SetMessageDialogHook(Old);
  // Two expressions were refused but only one dialog appeared: the second came while the dialog
  // was switched off.
  EXPECT_EQ(Shown.size(), 1u);
}

TEST(FileGrep, WalkSettingsAreWhatExecuteWalksWith) {
  TQVXSearchFileGrep G(nullptr);
  G.SetFileMasks("*.c;*.h");
  G.SetRecurseSubDirs(false);
  G.SetMinSize(3);
  G.SetMaxSize(900);
  G.SetAttributes(TQVXKTFileAttributes{fmReadOnly});
  G.ModifiedAfter()->SetDateTime(40000.5);
  G.CreatedBefore()->SetDateTime(41000);
  G.SetCheckDates(TQVXKTCheckDates{scdModifiedAfter});  // CreatedBefore set but not in force
  // The settings are a copy taken now, which is why the content flag is read from a new call after
  // the expression is set.
  TQVXKTWalkSettings S = G.WalkSettings();
  EXPECT_EQ(S.Masks, (V{"*.c", "*.h"}));
  EXPECT_FALSE(S.RecurseSubDirs);
  EXPECT_EQ(S.MinSize, 3);
  EXPECT_EQ(S.MaxSize, 900);
  EXPECT_EQ(S.RequiredAttr, G.getAttr());
  EXPECT_EQ(S.Bounds.Bound[scdModifiedAfter], 40000.5);
  // A bound that is not in force arrives as 0, so the walk needs no separate look at which checks
  // apply.
  EXPECT_EQ(S.Bounds.Bound[scdCreateBefore], 0);
  EXPECT_FALSE(S.ContentTest);
  G.SetSearchString("cat");
  EXPECT_TRUE(G.WalkSettings().ContentTest);
}

// ---------------------------------------------------------------- the walk

TEST(FileGrep, MasksComeBeforeSubdirectoriesAndEveryDirectoryGetsEveryMask) {
  Search S;
  S.Tree.File("A/a.txt");
  S.Tree.File("A/b.md");
  S.Tree.File("A/x.c");
  S.Tree.File("A/sub/c.txt");
  S.Tree.File("A/sub/e.md");
  S.Tree.File("B/d.md");
  S.In("A;B", "*.txt;*.md");
  S.Grep.Execute();
  // Within a directory the masks run one after the other, then its subdirectories are entered, and
  // only then the next start directory. So b.md comes before anything from A/sub although both
  // masks apply to that directory too.
  EXPECT_EQ(S.Rec.Log, (V{"dir ~/A/", "file a.txt", "found ~/A/a.txt", "file b.md", "found ~/A/b.md", "dir ~/A/sub/",
                          "file c.txt", "found ~/A/sub/c.txt", "file e.md", "found ~/A/sub/e.md", "dir ~/B/",
                          "file d.md", "found ~/B/d.md", "finished", "end"}));
  EXPECT_EQ(S.Found(), (V{"~/A/a.txt", "~/A/b.md", "~/A/sub/c.txt", "~/A/sub/e.md", "~/B/d.md"}));

  S.Rec.Log.clear();
  S.Grep.SetRecurseSubDirs(false);
  // The log was cleared by hand, but the found list is emptied by Execute itself: the list below
  // holds only this second run.
  S.Grep.Execute();
  EXPECT_EQ(S.Rec.Only("dir"), (V{"dir ~/A/", "dir ~/B/"}));
  EXPECT_EQ(S.Found(), (V{"~/A/a.txt", "~/A/b.md", "~/B/d.md"}));
}

TEST(FileGrep, NoMasksFindNothingButStillWalkEverySubdirectory) {
  Search S;
  S.Tree.File("A/a.txt");
  S.Tree.File("A/s/t/b.txt");
  S.In("A", "");
  S.Grep.Execute();
  // With nothing to match, no entry raises a file event, yet the descent goes on. Choosing files
  // and entering directories are separate steps.
  EXPECT_EQ(S.Rec.Log, (V{"dir ~/A/", "dir ~/A/s/", "dir ~/A/s/t/", "finished", "end"}));
}

TEST(FileGrep, DotEntriesAreReportedButNeverFound) {
  Search S;
  S.Tree.File("A/a");
  S.In("A", "*");
  S.Grep.SetRecurseSubDirs(false);
  S.Grep.Execute();
  // The mask matches "." and ".." like other names, so both are announced. The filters reject them
  // afterwards.
  EXPECT_EQ(S.Rec.Log, (V{"dir ~/A/", "file .", "file ..", "file a", "found ~/A/a", "finished", "end"}));
}

TEST(FileGrep, AnEntryOfTwoMasksIsExaminedAndReportedTwice) {
  Search S;
  S.Tree.File("A/a.txt", "cat");
  S.In("A", "a*;*.txt");
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), (V{"~/A/a.txt", "~/A/a.txt"}));
  // With a content test too, and a change of expression in between is seen.
  S.Grep.SetSearchString("cat");
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), (V{"~/A/a.txt", "~/A/a.txt"}));
  // The handler runs between the two examinations of the same file. The first, for "a*", still
  // matched "cat"; the second, for "*.txt", already tests for "dog" and fails, which leaves one
  // result.
  S.Rec.AfterFound = [&](const TQVXKTFileRecord&) { S.Grep.SetSearchString("dog"); };
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), (V{"~/A/a.txt"}));
}

TEST(FileGrep, DirectoriesAreFoundOnlyWithoutAnExpression) {
  Search S;
  // This creates a directory whose own name matches the mask, so it can be found as an entry.
  S.Tree.File("A/sub.txt/inner", "cat");
  S.Tree.File("A/f.txt", "cat");
  S.In("A", "*.txt");
  S.Grep.SetRecurseSubDirs(false);
  S.Grep.SetResultValues({srsDir, srsFilename, srsAttr});
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), (V{"~/A/f.txt", "~/A/sub.txt"}));
  ASSERT_EQ(S.Rec.Records.size(), 2u);
  EXPECT_EQ(S.Rec.Records[1].AttributeText, "d");
  // With an expression set, an entry must have content that matches, and a directory has none to
  // test.
  S.Grep.SetSearchString("cat");
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), (V{"~/A/f.txt"}));
}

TEST(FileGrep, TheRecordHoldsOnlyWhatResultValuesAsksFor) {
  Search S;
  // The leading dot makes the file hidden and mode 0444 makes it read-only. With the archive bit
  // of a regular file that gives "rah" below.
  S.Tree.File("A/.f", "0123456789");
  ::chmod(S.Tree.Path("A/.f").c_str(), 0444);
  S.Tree.Times("A/.f", 1200000000, 0);
  S.In("A", ".f");
  S.Grep.Execute();
  ASSERT_EQ(S.Rec.Records.size(), 1u);
  const TQVXKTFileRecord& D = S.Rec.Records[0];
  EXPECT_EQ(D.Dir, S.Tree.Path("A/"));
  EXPECT_EQ(D.FileName, ".f");
  EXPECT_EQ(D.AttributeText, "");
  EXPECT_EQ(D.Size, 0);
  EXPECT_EQ(D.LastModifiedDate, 0);

  // Leaving out directory and name empties both in the record, although the file is still found. A
  // handler that needs the path has to ask for those two values.
  S.Grep.SetResultValues({srsAttr, srsSize, srsLastModifiedDate});
  S.Grep.Execute();
  const TQVXKTFileRecord& A = S.Rec.Records[1];
  EXPECT_EQ(A.Dir, "");
  EXPECT_EQ(A.FileName, "");
  EXPECT_EQ(A.AttributeText, "rah");
  EXPECT_EQ(A.Attributes, (TQVXKTFileAttributes{fmReadOnly, fmArchive, fmHidden}));
  EXPECT_EQ(A.Size, 10);
  // Compared with the converter's result instead of a written date, because the local date depends
  // on the machine's time zone. The next check keeps two zeros from passing as equal.
  EXPECT_EQ(A.LastModifiedDate, QVXKTFileTimeToDateTime(FileTimeFromUnix(1200000000, 0)));
  EXPECT_NE(A.LastModifiedDate, 0);
}

TEST(FileGrep, SizeAndAttributeFilters) {
  Search S;
  S.Tree.File("A/nine", std::string(9, 'x'));
  S.Tree.File("A/ten", std::string(10, 'x'));
  S.Tree.File("A/eleven", std::string(11, 'x'));
  S.Tree.File("A/.hidden_ro", std::string(10, 'x'));
  S.Tree.File("A/ro", std::string(10, 'x'));
  ::chmod(S.Tree.Path("A/.hidden_ro").c_str(), 0444);
  ::chmod(S.Tree.Path("A/ro").c_str(), 0444);
  S.In("A", "*");
  // The limit is inclusive: the files of ten bytes stay and the one of nine goes. With the maximum
  // also at 10 further down, only files of exactly ten bytes are left.
  S.Grep.SetMinSize(10);
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), (V{"~/A/.hidden_ro", "~/A/eleven", "~/A/ro", "~/A/ten"}));
  S.Grep.SetMaxSize(10);
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), (V{"~/A/.hidden_ro", "~/A/ro", "~/A/ten"}));
  // Both attributes must be present. "ro" is read-only but not hidden, so it drops out.
  S.Grep.SetAttributes({fmReadOnly, fmHidden});
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), (V{"~/A/.hidden_ro"}));
}

TEST(FileGrep, FilesOfFourGibibytesAndMoreAreFilteredByTheirRealSize) {
  Search S;
  std::string Big = S.Tree.File("A/big", "");
  // The low 32 bits of this size are just 5, so a size cut to 32 bits would fail the minimum of
  // 2^32 and be recorded wrongly.
  const int64_t Size = (int64_t(4) << 30) + 5;
  // Extending an empty file this way needs hardly any disk space where sparse files are supported.
  // Elsewhere the call may fail, and the test is skipped.
  if (::truncate(Big.c_str(), Size) != 0) GTEST_SKIP() << "no sparse files here";
  S.Tree.File("A/small", "x");
  S.In("A", "*");
  S.Grep.SetResultValues({srsFilename, srsSize});
  S.Grep.SetMinSize(int64_t(1) << 32);
  S.Grep.Execute();
  ASSERT_EQ(S.Rec.Records.size(), 1u);
  EXPECT_EQ(S.Rec.Records[0].FileName, "big");
  EXPECT_EQ(S.Rec.Records[0].Size, Size);
}

TEST(FileGrep, AModifiedAfterBoundHoldsToTheMillisecond) {
  Search S;
  S.Tree.File("A/f");
  S.Tree.Times("A/f", 1300000000, 250000000);
  // The bound is built from the file's own stamp after conversion to local time, so the test holds
  // in any time zone. 250000000 ns are exactly 250 ms and survive the trip through whole
  // milliseconds.
  TFileTime Local = FileTimeToLocalFileTime(FileTimeFromUnix(1300000000, 250000000));
  TSystemTime St;
  ASSERT_TRUE(FileTimeToSystemTime(Local, St));
  TDateTime At = EncodeDateTime(St.Year, St.Month, St.Day, St.Hour, St.Minute, St.Second, St.Milliseconds);
  S.In("A", "f");
  S.Grep.SetCheckDates({scdModifiedAfter});
  S.Grep.ModifiedAfter()->SetDateTime(At);
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), V{"~/A/f"});
  // A TDateTime counts days, so one millisecond is 1 / MSecsPerDay. That small step is enough to
  // shut the file out.
  S.Grep.ModifiedAfter()->SetDateTime(At + 1.0 / MSecsPerDay);
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), V{});
  // In force but 0: no filter.
  S.Grep.ModifiedAfter()->SetDateTime(0);
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), V{"~/A/f"});
}

TEST(FileGrep, AnEmptyDirectoryEntryWalksTheRootAndAMissingOneIsReported) {
  Search S;
  S.Grep.SetDirs(S.Tree.Path("missing") + ";");
  // One of the walked directories is the real root of the file system, so a mask that matches
  // nothing and no recursion keep the log short and the same on every machine.
  S.Grep.SetFileMasks("no-such-name-anywhere");
  S.Grep.SetRecurseSubDirs(false);
  S.Grep.Execute();
  // A missing directory is still announced before the attempt to list it fails, and the search
  // then goes on with the next entry.
  EXPECT_EQ(S.Rec.Log, (V{"dir ~/missing/", "error ~/missing", "dir /", "finished", "end"}));
}

// A glob among the masks finds what its plain masks would, one after the
// other, as the walk tries masks; one for exclusions leaves out what its
// masks name; one that is refused stops the search before it begins.
TEST(FileGrep, MasksTakeGlobs) {
  Search S;
  for (const char* F : {"b.h", "a.c", "c.txt", "d.o", "sub/e.c", "skip/f.c"}) S.Tree.File(F);
  S.In("", "*.{c,h}");
  // "none" matches nothing here and only fills the second place of the glob. "skip" is not
  // entered, so its f.c is missing from the results.
  S.Grep.SetExcludeDirMasks("{skip,none}");
  S.Grep.Execute();
  V Found = S.Found();
  // The walk lists in no fixed order: the masks' order shows by extension.
  ASSERT_EQ(Found.size(), 3u);
  EXPECT_EQ(Found[0].substr(Found[0].size() - 2), ".c");
  EXPECT_EQ(Found[1].substr(Found[1].size() - 2), ".h");
  EXPECT_EQ(Found.back(), "~/sub/e.c");
  S.Grep.SetFileMasks("*");
  S.Grep.SetExcludeDirMasks("");
  // This leaves out b.h and d.o by the set and everything below "sub" by its name. Without an
  // expression the directory "skip" is itself a result.
  S.Grep.SetExcludeMasks("*.[oh];sub");
  S.Grep.Execute();
  Found = S.Found();
  std::sort(Found.begin(), Found.end());
  EXPECT_EQ(Found, (V{"~/a.c", "~/c.txt", "~/skip", "~/skip/f.c"}));
  S.Grep.SetExcludeMasks("*.[!o]");
  S.Rec.Log.clear();
  EXPECT_THROW(S.Grep.Execute(), EListError);
  // No directory event and no end event: the masks are expanded and checked before the search
  // starts raising anything.
  EXPECT_EQ(S.Rec.Log, V{});
}

TEST(FileGrep, MoreThanAHundredMasksAreRefusedBeforeAnythingHappens) {
  Search S;
  S.Tree.File("A/a");
  S.In("A", "a");
  S.Grep.Execute();
  std::string Masks = "a";
  // One mask and 100 more make 101, one over the limit.
  for (int I = 0; I < 100; ++I) Masks += ";a";
  S.Grep.SetFileMasks(Masks);
  S.Rec.Log.clear();
  EXPECT_THROW(S.Grep.Execute(), EListError);
  EXPECT_EQ(S.Rec.Log, V{});
  // The result of the earlier search is still there, so the refusal comes before the found list is
  // emptied.
  EXPECT_EQ(S.Found(), V{"~/A/a"});
}

TEST(FileGrep, GrepFilesCalledDirectlyKeepsTheFoundList) {
  Search S;
  S.Tree.File("A/a");
  S.In("A", "a");
  S.Grep.Execute();
  // Emptying the list is Execute's task, not that of GrepFiles, so the same file is added a second
  // time. Callers that use GrepFiles directly have to clear the list themselves if they want only
  // new results.
  S.Grep.GrepFiles(S.Tree.Path("A"), "a", false, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, nullptr, nullptr, "");
  EXPECT_EQ(S.Found(), (V{"~/A/a", "~/A/a"}));
}

TEST(FileGrep, LinksInsideTheTreeArePassedOverUnlessFollowed) {
  Search S;
  S.Tree.File("A/f");
  // "up" and "self" would lead the walk back into directories it is already in. Passing links over
  // is what keeps this tree finite by default.
  S.Tree.Link("..", "A/up");
  S.Tree.Link(".", "A/self");
  S.Tree.Link("f", "A/tofile");
  S.Tree.Link("nowhere", "A/dangling");
  S.Tree.Link("A", "L");
  S.Grep.OnFileError = [&](TObject*, const TQVXKTFileError& E) { S.Rec.Log.push_back("error " + S.Rec.Short(E.Path)); };
  S.In("A", "*");
  S.Grep.SetResultValues({srsFilename, srsAttr, srsSize});
  S.Grep.Execute();
  EXPECT_EQ(S.Rec.Only("dir"), V{"dir ~/A/"});
  EXPECT_EQ(S.Found(), V{"~/A/f"});
  // The dangling link is not an error either, since a link that is not followed is never opened.
  EXPECT_EQ(S.Rec.Only("error"), V{});
  // A link named as the directory to walk is followed.
  S.In("L", "*");
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), V{"~/L/f"});
}

TEST(FileGrep, FollowedLinksAreWalkedAndALoopIsReportedOnce) {
  Search S;
  S.Tree.File("A/f", "x");
  S.Tree.File("A/sub/g", "x");
  // This link leads from A/sub back to A, which is being walked at that moment, and so closes a
  // loop.
  S.Tree.Link("..", "A/sub/back");
  S.Tree.Link("f", "A/tofile");
  S.Tree.Link("../B", "A/other");
  S.Tree.File("B/h", "x");
  S.Tree.Link("nowhere", "A/dangling");
  std::vector<std::string> Reasons;
  S.Grep.OnFileError = [&](TObject*, const TQVXKTFileError& E) {
    S.Rec.Log.push_back("error " + S.Rec.Short(E.Path));
    Reasons.push_back(E.Reason);
  };
  S.In("A", "*");
  S.Grep.SetFollowLinks(true);
  S.Grep.SetContentThreads(4);  // walks on one thread all the same
  S.Grep.SetSearchString("x");
  S.Grep.Execute();
  // Both files of A come first, the second through its link. Then come the subdirectories, with
  // B/h reported under the path of the link that led there and not under B.
  EXPECT_EQ(S.Found(), (V{"~/A/f", "~/A/tofile", "~/A/other/h", "~/A/sub/g"}));
  // The dangling link fails while A's own entries are examined, the loop only once A/sub is
  // entered. That fixes the order of the two errors.
  EXPECT_EQ(S.Rec.Only("error"), (V{"error ~/A/dangling", "error ~/A/sub/back"}));
  ASSERT_EQ(Reasons.size(), 2u);
  // The reason names the ancestor by its path, so a user can see where the loop closes.
  EXPECT_EQ(Reasons[1], "file system loop found: it leads to its ancestor " + S.Tree.Path("A"));
}

// ---------------------------------------------------------------- content test

TEST(FileGrep, TheContentTestUsesTheRefinesExpressionAndOptions) {
  Search S;
  S.Tree.File("A/1", "the cat and the dog");
  S.Tree.File("A/2", "THE CAT ALONE");
  S.Tree.File("A/3", "a bird");
  S.In("A", "*");
  S.Grep.SetSearchString("cat");
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), (V{"~/A/1", "~/A/2"}));
  // Changing the option is enough, without setting the expression again: "THE CAT ALONE" no longer
  // matches "cat".
  S.Grep.SearchOptions()->SetMatchCase(true);
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), V{"~/A/1"});
  S.Grep.SearchOptions()->SetMatchCase(false);
  S.Grep.SetSearchString("cat AND NOT dog");
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), V{"~/A/2"});
}

TEST(FileGrep, AHandlerThatChangesExpressionOrOptionsMidSearchTakesEffect) {
  Search S;
  S.Tree.File("A/1", "cat");
  S.Tree.File("A/2", "cat");
  S.Tree.File("A/3", "CAT");
  S.Tree.File("A/4", "bird");
  S.In("A", "*");
  S.Grep.SetSearchString("cat");
  // The file event comes before the content test of the same file, so each change already applies
  // to the file named. "2" passes with case matching on, "3" holds "CAT" and fails, and "4" is
  // tested for "bird".
  S.Rec.AfterFile = [&](const std::string& Name) {
    if (Name == "2") S.Grep.SearchOptions()->SetMatchCase(true);
    if (Name == "4") S.Grep.SetSearchString("bird");
  };
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), (V{"~/A/1", "~/A/2", "~/A/4"}));
}

// What is made of a passing file's content goes to OnFound with that file
// and no other: made on the content threads, or on the search's own thread
// where it tested the file itself (one content thread, or a file tested
// again there after the expression changed), from the bytes that test read.
TEST(FileGrep, WhatWasMadeOfAFilesContentGoesWithItToOnFound) {
  struct TMaker : TQVXKTPassedContent {
    // Passed may be called from several content threads at once, hence the atomic counter.
    std::atomic<int> Calls{0};
    std::shared_ptr<std::string> Last;
    std::shared_ptr<void> Passed(const std::string& Dir, const std::string& Name, const char* Bytes,
                                 int64_t Size) override {
      ++Calls;
      // A file the test read block by block comes without its bytes.
      if (Bytes == nullptr)
        return std::make_shared<std::string>(
            Dir + Name + "=" +
            std::string(std::istreambuf_iterator<char>(std::ifstream(Dir + Name, std::ios::binary).rdbuf()), {}));
      return std::make_shared<std::string>(Dir + Name + "=" + std::string(Bytes, static_cast<size_t>(Size)));
    }
    // Receives the object made for a file just before that file's found event, where the handler
    // below reads it.
    void Found(std::shared_ptr<void> Made) override { Last = std::static_pointer_cast<std::string>(Made); }
  };
  for (const bool Switch : {false, true})
    for (int32_t Threads : {1, 3}) {
      SCOPED_TRACE(std::to_string(Threads) + " threads" + (Switch ? ", expression changed" : ""));
      Search S;
      // Files whose number divides by three hold "dog". From 0 to 39 these are 14, which leaves 26
      // files with "cat" and their number, so every such content is different and a mix-up would
      // show.
      auto Content = [](const std::string& Name) { return std::stoi(Name) % 3 == 0 ? "dog" : "cat " + Name; };
      for (int I = 0; I < 40; ++I) S.Tree.File("A/" + std::to_string(I), Content(std::to_string(I)));
      S.In("A", "*");
      S.Grep.SetSearchString("cat");
      S.Grep.SetContentThreads(Threads);
      TMaker Maker;
      S.Grep.SetPassedContent(&Maker);
      if (Switch)
        S.Rec.AfterFile = [&](const std::string& Name) {
          // Files tested ahead for "cat" have to be tested again from here on. What was made of
          // them under the old expression must not reach the handler for a different file.
          if (Name == "20") S.Grep.SetSearchString("dog");
        };
      int Made = 0;
      S.Rec.AfterFound = [&](const TQVXKTFileRecord& R) {
        const std::string Path = R.Dir + R.FileName;
        if (Maker.Last) {
          ++Made;
          EXPECT_EQ(*Maker.Last, Path + "=" + Content(R.FileName));
        }
        // Cleared after each file, so that an object left over from one file cannot be taken for
        // the next one's.
        Maker.Last.reset();
      };
      S.Grep.Execute();
      if (!Switch) {
        EXPECT_EQ(S.Found().size(), 26u);
      }
      // Exact counts hold only for one thread and one expression. With several threads the test
      // asks only that something was made, and with a changed expression it checks just that each
      // object fits its file.
      if (Threads == 1 && !Switch) {
        EXPECT_EQ(Maker.Calls.load(), 26);
        EXPECT_EQ(Made, 26);
      } else if (!Switch) {
        EXPECT_GT(Made, 0);
      }
    }
}

// A file too large for the test to read whole is put to the passed
// content's Judge, whose answer is the test's and whose work goes with the
// file to OnFound; where it declines, the test reads the file as always.
TEST(FileGrep, AJudgeAnswersForTheTestOfAFileReadBlockByBlock) {
  struct TJudge : TQVXKTPassedContent {
    std::atomic<int> Asked{0};
    std::shared_ptr<std::string> Last;
    std::shared_ptr<void> Passed(const std::string&, const std::string& Name, const char*, int64_t) override {
      return std::make_shared<std::string>("passed " + Name);
    }
    // The three outcomes are an answer of true with an object to hand on, an answer of false, and
    // no answer, after which the ordinary content test decides.
    std::optional<TQVXKTJudged> Judge(const std::string&, const std::string& Name, int Fd, int64_t Size,
                                      const std::string& Template) override {
      ++Asked;
      EXPECT_GE(Fd, 0);
      EXPECT_GT(Size, int64_t(1) << 20);
      EXPECT_EQ(Template, "cat");
      if (Name == "declined") return std::nullopt;
      // Its own answer, whatever the content says.
      if (Name == "yes") return TQVXKTJudged{true, std::make_shared<std::string>("judged " + Name)};
      return TQVXKTJudged{false, nullptr};
    }
    void Found(std::shared_ptr<void> Made) override { Last = std::static_pointer_cast<std::string>(Made); }
  };
  for (int32_t Threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(Threads) + " threads");
    Search S;
    // 3 * 2^19 bytes is 1.5 MiB, above the size at which the judge expects to be asked.
    const std::string Big(int64_t(3) << 19, 'x');  // 1.5 MiB
    S.Tree.File("A/yes", Big);                     // no cat, judged to pass
    S.Tree.File("A/no", Big + " cat");             // a cat, judged to fail
    S.Tree.File("A/declined", Big + " cat");       // tested as always
    S.Tree.File("A/small", "cat");                 // read whole: Passed
    S.In("A", "*");
    S.Grep.SetSearchString("cat");
    S.Grep.SetContentThreads(Threads);
    TJudge Judge;
    S.Grep.SetPassedContent(&Judge);
    std::vector<std::string> Made;
    S.Rec.AfterFound = [&](const TQVXKTFileRecord&) {
      // A dash would mark a found file for which no object arrived.
      Made.push_back(Judge.Last ? *Judge.Last : "-");
      Judge.Last.reset();
    };
    S.Grep.Execute();
    EXPECT_EQ(S.Found(), (V{"~/A/declined", "~/A/small", "~/A/yes"}));
    // "yes" is found without containing the word and "no" is left out although it contains it, so
    // the judge's answer replaces the test. "declined" went through the ordinary test and
    // therefore through Passed.
    EXPECT_EQ(Made, (V{"passed declined", "passed small", "judged yes"}));
    // Asked for the three big files only. The small one is read whole and never offered to the
    // judge.
    EXPECT_EQ(Judge.Asked.load(), 3);
  }
}

TEST(FileGrep, UnreadableFilesFailTheirTestAndTheSearchGoesOn) {
  Search S;
  S.Tree.File("A/1", "cat");
  S.Tree.Link("nowhere", "A/2");
  // Opening a pipe that nobody writes to can block, so the search has to refuse it by its kind or
  // this test would hang.
  S.Tree.Fifo("A/3");
  S.Tree.File("A/4", "cat");
  S.Tree.File("A/5", "cat");
  // Root may read a file of mode 0000, so under root A/4 is found and only two errors are
  // expected.
  bool Root = ::geteuid() == 0;
  if (!Root) ::chmod(S.Tree.Path("A/4").c_str(), 0000);
  std::vector<std::string> Reasons;
  std::vector<std::pair<TQVXKTFileErrorKind, int>> Kinds;
  S.Grep.OnFileError = [&](TObject*, const TQVXKTFileError& E) {
    S.Rec.Log.push_back("error " + S.Rec.Short(E.Path));
    Reasons.push_back(E.Message);
    Kinds.emplace_back(E.Kind, E.Errno);
  };
  S.In("A", "*");
  // A dangling link is a file that cannot be opened where links are followed.
  S.Grep.SetFollowLinks(true);
  S.Grep.SetSearchString("cat");
  S.Grep.Execute();
  if (Root) {
    EXPECT_EQ(S.Found(), (V{"~/A/1", "~/A/4", "~/A/5"}));
  } else {
    EXPECT_EQ(S.Found(), (V{"~/A/1", "~/A/5"}));
    EXPECT_EQ(S.Rec.Only("error"), (V{"error ~/A/2", "error ~/A/3", "error ~/A/4"}));
    EXPECT_EQ(Reasons[2], "Cannot open file \"" + S.Tree.Path("A/4") + "\". Permission denied");
  }
  EXPECT_EQ(Reasons[0], "Cannot open file \"" + S.Tree.Path("A/2") + "\". No such file or directory");
  EXPECT_EQ(Reasons[1], "Cannot open file \"" + S.Tree.Path("A/3") + "\". Not a regular file");
  using K = TQVXKTFileErrorKind;
  EXPECT_EQ(Kinds[0], std::make_pair(K::CannotOpen, ENOENT));
  // The pipe carries no errno, so a handler has to look at the kind to tell it from a file that
  // failed to open.
  EXPECT_EQ(Kinds[1], std::make_pair(K::NotRegularFile, 0));
  if (!Root) {
    EXPECT_EQ(Kinds[2], std::make_pair(K::CannotOpen, EACCES));
  }
  EXPECT_EQ(S.Rec.Log.back(), "end");
}

// An evaluation that breaks (here the inner refine's hit limit) is a reason
// the file fails, reported, never a silent "not found"; the workers of a
// parallel search test under the same limit.
TEST(FileGrep, AFileWhoseEvaluationBreaksIsReported) {
  for (int32_t Threads : {1, 3}) {
    SCOPED_TRACE(Threads);
    Search S;
    S.Tree.File("A/1", "a cat");
    S.Tree.File("A/2", "a dog");
    std::vector<TQVXKTFileError> Errors;
    S.Grep.OnFileError = [&](TObject*, const TQVXKTFileError& E) { Errors.push_back(E); };
    S.Grep.SetContentThreads(Threads);
    // With no hit allowed, the first hit already breaks the evaluation. The limit is set on the
    // inner refine, and the run with three threads shows that the workers take it over.
    S.Grep.Refine()->SetMaxHits(0);
    S.In("A", "*");
    S.Grep.SetSearchString("cat OR dog");
    S.Grep.Execute();
    EXPECT_EQ(S.Found(), V{});
    // Both files contain a word of the expression, so both have to be reported. An empty found
    // list alone would look like an ordinary search without matches.
    ASSERT_EQ(Errors.size(), 2u);
    for (const TQVXKTFileError& E : Errors) {
      EXPECT_EQ(E.Kind, TQVXKTFileErrorKind::CannotSearch);
      EXPECT_NE(E.Reason.find("MaxHits"), std::string::npos) << E.Reason;
    }
  }
}

TEST(FileGrep, DirectoriesThatCannotBeListedAreReportedAndTheOthersWalked) {
  Search S;
  S.Tree.File("A/x");
  S.Tree.File("A/locked/y");
  S.Tree.File("B/z");
  S.Tree.File("file");
  const bool Root = ::geteuid() == 0;
  if (!Root) ::chmod(S.Tree.Path("A/locked").c_str(), 0000);
  std::vector<TQVXKTFileError> Errors;
  S.Grep.OnFileError = [&](TObject*, const TQVXKTFileError& E) { Errors.push_back(E); };
  S.In("missing;file;A;B", "*");
  S.Grep.Execute();
  // The permission is given back before any check can end the test, because an ordinary user
  // cannot empty a directory of mode 0000 and the tree could not be removed.
  if (!Root) ::chmod(S.Tree.Path("A/locked").c_str(), 0755);
  // The locked directory is still a result by its own name, since only listing its contents
  // failed.
  V Found = S.Found();
  std::sort(Found.begin(), Found.end());
  // A file among Dirs is examined itself (FileGrepNamedTest.cpp).
  EXPECT_EQ(Found, Root ? (V{"~/A/locked", "~/A/locked/y", "~/A/x", "~/B/z", "~/file"})
                        : (V{"~/A/locked", "~/A/x", "~/B/z", "~/file"}));
  using K = TQVXKTFileErrorKind;
  struct TWant {
    std::string Path;
    int Errno;
  };
  std::vector<TWant> Want = {{"missing", ENOENT}};
  if (!Root) Want.push_back({"A/locked", EACCES});
  // Has to stop the test when the counts differ, because the loop below indexes both lists
  // together.
  ASSERT_EQ(Errors.size(), Want.size());
  for (size_t I = 0; I < Want.size(); ++I) {
    EXPECT_EQ(Errors[I].Path, S.Tree.Path(Want[I].Path));
    EXPECT_EQ(Errors[I].Kind, K::CannotListDirectory);
    EXPECT_EQ(Errors[I].Errno, Want[I].Errno);
    EXPECT_EQ(Errors[I].Message,
              "Cannot open directory \"" + S.Tree.Path(Want[I].Path) + "\". " + std::strerror(Want[I].Errno));
  }
}

TEST(FileGrep, AnExpressionThatDoesNotCompileOpensNoFile) {
  Search S;
  S.Tree.Link("nowhere", "A/dangling");
  S.Tree.File("A/f", "cat");
  S.In("A", "*");
  // Handing the expression straight to GrepFiles goes around SetSearchString, which would refuse
  // it and keep the old one. The search then has to cope with a template that does not compile,
  // finding nothing and reporting no file.
  S.Grep.GrepFiles(S.Tree.Path("A"), "*", false, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, S.Grep.Refine(), nullptr, "AND AND");
  EXPECT_EQ(S.Rec.Only("found"), V{});
  EXPECT_EQ(S.Rec.Only("error"), V{});
}

// ---------------------------------------------------------------- cancel and nesting

TEST(FileGrep, CancelFromOnFoundStopsAtTheNextEntryAndEntersNoSubdirectory) {
  Search S;
  S.Tree.File("A/a1");
  S.Tree.File("A/a2");
  S.Tree.File("A/sub/b");
  S.Tree.File("B/c");
  S.In("A;B", "*");
  // Cancel only sets a flag that the walk looks at between its steps. The result being reported
  // stays in the log, and "a2" is not announced.
  S.Rec.AfterFound = [&](const TQVXKTFileRecord&) { S.Grep.Cancel(); };
  S.Grep.Execute();
  // Without a worker every entry of the list is still entered, and left at
  // its first enumerated entry.
  EXPECT_EQ(S.Rec.Log, (V{"dir ~/A/", "file .", "file ..", "file a1", "found ~/A/a1", "dir ~/B/", "cancel", "end"}));
  S.Rec.AfterFound = nullptr;
  S.Rec.Log.clear();
  // Had the flag survived, this search would end at its first entry and log "cancel" again.
  S.Grep.Execute();  // the flag was cleared at the end
  EXPECT_EQ(S.Rec.Log.back(), "end");
  EXPECT_EQ(S.Rec.Only("cancel"), V{});
}

TEST(FileGrep, ACancelWhileIdleEndsTheNextSearchAtOnce) {
  Search S;
  S.Tree.File("A/a");
  S.Tree.File("B/b");
  S.In("A;B", "*");
  // With no search running the flag stays set and is used up by the next Execute, which announces
  // each start directory but examines nothing in it.
  S.Grep.Cancel();
  S.Grep.Execute();
  EXPECT_EQ(S.Rec.Log, (V{"dir ~/A/", "dir ~/B/", "cancel", "end"}));
}

TEST(FileGrep, ACancelledWalkWithAnEmptyMaskStillStopsAtTheSubdirectoryStep) {
  Search S;
  S.Tree.File("A/s/x");
  S.In("A", "");
  S.Grep.Cancel();
  S.Grep.Execute();
  // An empty mask enumerates no entry at which the cancel could be noticed, so the check before
  // the subdirectories has to catch it. Otherwise A/s would be entered.
  EXPECT_EQ(S.Rec.Log, (V{"dir ~/A/", "cancel", "end"}));
}

TEST(FileGrep, AnExecuteFromAHandlerRunsANestedSearchToItsEnd) {
  Search S;
  S.Tree.File("A/a1");
  S.Tree.File("A/a2");
  S.Tree.File("B/b");
  S.In("A", "*");
  bool Nested = false;
  S.Rec.AfterFound = [&](const TQVXKTFileRecord& R) {
    // Only the first found event of "a1" starts the inner search. The flag keeps the handler from
    // starting searches without end.
    if (R.FileName != "a1" || Nested) return;
    Nested = true;
    // The directories are changed while the outer search runs. That search keeps walking A, since
    // "a2" is still found after the nested one has ended.
    S.In("B", "*");
    S.Grep.Execute();
  };
  S.Grep.Execute();
  EXPECT_EQ(S.Rec.Only("found"), (V{"found ~/A/a1", "found ~/B/b", "found ~/A/a2"}));
  EXPECT_EQ(S.Rec.Log.back(), "end");
  EXPECT_EQ(S.Rec.Only("end").size(), 2u);
  // The nested search cleared the list; the outer one went on filling it,
  // beginning with the entry whose handler started the nested one.
  EXPECT_EQ(S.Found(), (V{"~/B/b", "~/A/a1", "~/A/a2"}));
}

// In a child process: the terminate flag cannot be taken back.
int SearchOfATerminatingApplication() {
  // Set inside the block but returned after it, so the component and its tree are destroyed first.
  // The caller leaves through _Exit, which runs no destructors.
  bool Ok;
  {
    Search S;
    S.Tree.File("A/a");
    S.In("A", "*");
    Application().Terminate();
    S.Grep.Execute();
    // A terminating application stops the walk before its first entry, but the search ends with
    // "finished" and not with "cancel".
    Ok = S.Rec.Log == V{"dir ~/A/", "finished", "end"};
  }
  // The success code is 3 and not 0, so a child that ends normally for some other reason does not
  // count as a pass.
  return Ok ? 3 : 1;
}

TEST(FileGrep, ATerminatingApplicationEndsTheSearchWithOnFinished) {
  // This style starts the test program anew for the child instead of going on in a plain fork,
  // which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(SearchOfATerminatingApplication()), ::testing::ExitedWithCode(3), "");
}

TEST(FileGrep, AnErrorFromAHandlerReachesTheCallerAndLeavesTheComponentIdle) {
  Search S;
  S.Tree.File("A/a");
  S.In("A", "*");
  S.Rec.AfterFound = [](const TQVXKTFileRecord&) { throw std::runtime_error("handler"); };
  S.Grep.Cancel();
  S.Grep.SetFileMasks("*");
  EXPECT_NO_THROW(S.Grep.Execute());  // cancelled at once: the handler never runs
  // The cancel was used up by the run above, so the handler now runs and its exception passes
  // through Execute to the caller.
  EXPECT_THROW(S.Grep.Execute(), std::runtime_error);
  S.Rec.AfterFound = nullptr;
  S.Rec.Log.clear();
  S.Grep.Execute();
  EXPECT_EQ(S.Rec.Log.back(), "end");
  // The aborted search left nothing behind that would cancel or block the next one.
  EXPECT_EQ(S.Rec.Only("cancel"), V{});
}

// ---------------------------------------------------------------- threaded

TEST(FileGrepThreaded, ExecuteReturnsAtOnceAndTheSearchRunsFromTheMessageLoop) {
  Search S;
  S.Grep.SetThreadedSearch(true);
  S.Tree.File("A/a");
  S.Tree.File("A/s/b");
  S.In("A", "*");
  bool Done = false;
  bool OnMain = true;
  S.Rec.AfterEnd = [&] { Done = true; };
  // Collects over all directory events whether each came on the main thread, so a single one from
  // a worker thread would turn the flag false for good.
  S.Rec.AfterDir = [&](const std::string&) { OnMain = OnMain && IsMainThread(); };
  S.Grep.Execute();
  // Nothing may have run yet: the events come only when the message loop is pumped. Handlers set
  // after Execute would therefore still be in time.
  EXPECT_EQ(S.Rec.Log, V{});
  S.Grep.Execute();  // a worker is pending: nothing happens
  PumpUntil(Done);
  EXPECT_TRUE(OnMain);
  EXPECT_EQ(S.Rec.Only("dir"), (V{"dir ~/A/", "dir ~/A/s/"}));
  // One end event for two calls shows that the second Execute was dropped and not queued.
  EXPECT_EQ(S.Rec.Only("end"), V{"end"});
  EXPECT_EQ(S.Found(), (V{"~/A/a", "~/A/s", "~/A/s/b"}));

  // Idle again: the next Execute starts a new search.
  Done = false;
  S.Rec.Log.clear();
  // Done has to be reset before this call. Left true, it would let the pump return before the new
  // search had run.
  S.Grep.Execute();
  PumpUntil(Done);
  EXPECT_EQ(S.Rec.Log.back(), "end");
}

TEST(FileGrepThreaded, SettingsAreReadWhenTheSearchStarts) {
  Search S;
  S.Grep.SetThreadedSearch(true);
  S.Tree.File("A/a");
  S.Tree.File("B/b");
  S.In("A", "*");
  bool Done = false;
  S.Rec.AfterEnd = [&] { Done = true; };
  S.Grep.Execute();
  // Changed after Execute but before any message is pumped, the directory still counts: the result
  // comes from B. A caller who wants the old settings must let the search begin first.
  S.In("B", "*");
  S.Grep.SetThreadPriority(tpLower);
  PumpUntil(Done);
  EXPECT_EQ(S.Found(), V{"~/B/b"});
}

TEST(FileGrepThreaded, ACancelBeforeTheStartEntersNoDirectory) {
  Search S;
  S.Grep.SetThreadedSearch(true);
  S.Tree.File("A/a");
  S.Tree.File("B/b");
  S.In("A;B", "*");
  bool Done = false;
  S.Rec.AfterEnd = [&] { Done = true; };
  S.Grep.Execute();
  S.Grep.Cancel();
  PumpUntil(Done);
  // Unlike a search without a worker, which still announces each start directory after a cancel,
  // this one raises no directory event at all.
  EXPECT_EQ(S.Rec.Log, (V{"cancel", "end"}));
}

TEST(FileGrepThreaded, ACancelDuringTheSearchSkipsTheRemainingDirectories) {
  Search S;
  S.Grep.SetThreadedSearch(true);
  S.Tree.File("A/a");
  S.Tree.File("B/b");
  S.In("A;B", "a");
  bool Done = false;
  S.Rec.AfterEnd = [&] { Done = true; };
  S.Rec.AfterFound = [&](const TQVXKTFileRecord&) { S.Grep.Cancel(); };
  S.Grep.Execute();
  PumpUntil(Done);
  // B is missing from the log altogether: after the cancel the threaded search does not go on to
  // the remaining start directories.
  EXPECT_EQ(S.Rec.Log, (V{"dir ~/A/", "file a", "found ~/A/a", "cancel", "end"}));
}

TEST(FileGrepThreaded, AnErrorEndingTheSearchStillFreesTheComponentForTheNext) {
  Search S;
  S.Grep.SetThreadedSearch(true);
  S.Tree.File("A/a");
  S.In("A", "*");
  bool Threw = false;
  S.Rec.AfterFound = [&](const TQVXKTFileRecord&) {
    Threw = true;
    throw std::runtime_error("handler");
  };
  S.Grep.Execute();
  // There is no catch here, so the handler's exception must not come out of the message pump. The
  // wait is for the throw itself because no end event can be relied on.
  PumpUntil(Threw);
  S.Rec.AfterFound = nullptr;
  bool Done = false;
  S.Rec.AfterEnd = [&] { Done = true; };
  // If the failed search still counted as pending, this call would do nothing and Done would stay
  // false.
  S.Grep.Execute();
  PumpUntil(Done);
  EXPECT_TRUE(Done);
}

// ---------------------------------------------------------------- destruction

TEST(FileGrepDestruction, WhileAThreadedSearchIsPending) {
  TTempTree Tree;
  Tree.File("A/a");
  TRecorder Rec;
  // Created by hand instead of through the fixture, since the test itself has to delete the
  // component at a chosen moment.
  auto* G = new TQVXSearchFileGrep(nullptr);
  Rec.Attach(*G);
  G->SetDirs(Tree.Path("A"));
  G->SetFileMasks("*");
  G->Execute();
  delete G;
  // Gives a start message that might still be queued several chances to arrive. It must neither
  // touch the deleted component nor raise an event.
  for (int I = 0; I < 20; ++I) Application().HandleMessage(5);
  EXPECT_EQ(Rec.Log, V{});
}

// Covers deletion inside an event, with and without a worker and with content threads. Code that
// raises an event has to find out afterwards whether the component still exists before it touches
// a member.
TEST(FileGrepDestruction, FromItsOwnEventHandlers) {
  struct Case {
    const char* Event;
    bool Threaded;
    int32_t ContentThreads = 1;
  };
  for (Case C :
       {Case{"dir", false}, Case{"file", false}, Case{"found", false}, Case{"finished", false}, Case{"found", true},
        Case{"dir", true}, Case{"file", false, 4}, Case{"found", false, 4}, Case{"found", true, 4}}) {
    SCOPED_TRACE(std::string(C.Event) + (C.Threaded ? " threaded" : "") + " " + std::to_string(C.ContentThreads));
    TTempTree Tree;
    Tree.File("A/a", "cat");
    Tree.File("A/b", "cat");
    Tree.File("A/s/c", "cat");
    TRecorder Rec;
    auto* G = new TQVXSearchFileGrep(nullptr);
    Rec.Attach(*G);
    G->SetThreadedSearch(C.Threaded);
    G->SetContentThreads(C.ContentThreads);
    // The same directory is given twice so that work remains after the deletion. A search that
    // carried on would raise further events and be noticed.
    G->SetDirs(Tree.Path("A") + ";" + Tree.Path("A"));
    G->SetFileMasks("*");
    G->SetSearchString("cat");
    bool Gone = false;
    // The flag guards against a second delete in case another event of the same kind still
    // arrives.
    auto Destroy = [&] {
      if (!Gone) {
        Gone = true;
        delete G;
      }
    };
    if (std::string(C.Event) == "dir") Rec.AfterDir = [&](const std::string&) { Destroy(); };
    if (std::string(C.Event) == "file") Rec.AfterFile = [&](const std::string&) { Destroy(); };
    if (std::string(C.Event) == "found") Rec.AfterFound = [&](const TQVXKTFileRecord&) { Destroy(); };
    if (std::string(C.Event) == "finished") G->OnFinished = [&](TObject*) { Destroy(); };
    G->Execute();
    // Without a worker the deletion has already happened inside Execute and the loop does not run.
    // A threaded search needs the pump to get as far as its event.
    for (int I = 0; I < 50 && !Gone; ++I) Application().HandleMessage(5);
    EXPECT_TRUE(Gone);
    // Nothing was raised after the component went.
    EXPECT_EQ(Rec.Only("end"), V{});
    if (std::string(C.Event) != "finished") {
      // Deleting from the found event leaves just the result being reported. Deleting from a
      // directory or file event comes before any result. The "finished" case is exempt because all
      // files have been reported by then.
      EXPECT_EQ(Rec.Only("found").size(), std::string(C.Event) == "found" ? 1u : 0u);
    }
  }
}

TEST(FileGrepDestruction, ByItsOwnerFromAMessageServicedDuringTheWalk) {
  TTempTree Tree;
  Tree.File("A/s/a");
  Tree.File("A/t/b");
  auto* Owner = new TComponent(nullptr);
  // The owner deletes the component along with itself, so the search loses its object without
  // anyone calling delete on it directly.
  auto* G = new TQVXSearchFileGrep(Owner);
  TRecorder Rec;
  Rec.Attach(*G);
  G->SetThreadedSearch(false);
  G->SetDirs(Tree.Path("A"));
  G->SetFileMasks("*");
  int Dirs = 0;
  Rec.AfterDir = [&](const std::string&) { ++Dirs; };
  std::function<void()> Old = Application().SetPumpHook([&] {
    // The second directory event means the walk is inside a subdirectory, with the outer level
    // still waiting to go on. Owner is then set to null, so later pumps do not delete it again.
    if (Dirs == 2 && Owner != nullptr) {
      delete Owner;
      Owner = nullptr;
    }
  });
  G->Execute();
  // The hook refers to local variables of this test, so it has to be replaced before they go out
  // of scope.
  Application().SetPumpHook(Old);
  EXPECT_EQ(Owner, nullptr);
  // The walk stopped where the component vanished: the other subdirectory was not entered.
  EXPECT_EQ(Dirs, 2);
  EXPECT_EQ(Rec.Only("end"), V{});
}

// A cancel (or the component's end) from a message serviced while a file is
// tested on the walk's own thread gives that test up at the next pump,
// instead of reading the rest of the file; the search ends as cancelled.
TEST(FileGrep, ACancelServicedInsideAFileGivesItsTestUp) {
  for (int64_t Size : {int64_t(4) << 20, int64_t(48) << 20}) {  // read whole, and block by block
    SCOPED_TRACE(Size);
    Search S;
    // The word stands at the very end, so only a test that read the whole file could find it.
    S.Tree.File("A/big", std::string(static_cast<size_t>(Size), 'x') + " cat");
    S.In("A", "big");
    S.Grep.SetSearchString("cat");
    bool Testing = false;
    int PumpsAfterCancel = 0;
    // Set by the file event, which comes just before the content test. Pumps serviced earlier are
    // ignored, so the cancel falls inside the reading of the file.
    S.Rec.AfterFile = [&](const std::string& Name) { Testing = Name == "big"; };
    std::function<void()> Old = Application().SetPumpHook([&] {
      if (!Testing) return;
      ++PumpsAfterCancel;
      S.Grep.Cancel();
    });
    S.Grep.Execute();
    Application().SetPumpHook(Old);
    // The first pump cancels and the test gives up there. A second one would mean that reading
    // went on after the cancel.
    EXPECT_EQ(PumpsAfterCancel, 1);
    EXPECT_EQ(S.Found(), V{});
    EXPECT_EQ(S.Rec.Only("error"), V{});
    EXPECT_EQ(S.Rec.Only("cancel"), V{"cancel"});
  }
}

// ------------------------------------------------- what the walk passes over

// A tree with something for each filter: hidden names, a build directory,
// object files, a binary file, and three levels.
struct PassOverTree : Search {
  PassOverTree() {
    Tree.File("A/a.txt", "cat");
    Tree.File("A/b.o", "cat");
    // The length is given because the text contains a zero byte, at which the string would
    // otherwise end after "cat". That byte is what makes the file binary.
    Tree.File("A/bin.dat", std::string("cat\0dog", 7));
    Tree.File("A/.hidden.txt", "cat");
    Tree.File("A/.git/config", "cat");
    Tree.File("A/build/e.txt", "cat");
    Tree.File("A/sub/c.txt", "cat");
    Tree.File("A/sub/deeper/d.txt", "cat");
    // The link leads to a directory that is walked anyway. If it were followed, the files of "sub"
    // would turn up twice.
    Tree.Link(Tree.Path("A/sub"), "A/sublink");
    In("A", "*");
  }
};

// Each filter alone, as the events show it: a passed-over entry has no
// OnFileChange, a passed-over directory no OnDirChange; the rest is as
// without the filter. Sequential and with content threads alike.
TEST(FileGrepPassOver, EachFilterLeavesOutItsEntriesAndNothingElse) {
  // What an unfiltered search shows, and the yardstick for the cases: each one lists what remains
  // of these two lists under its filter.
  const V AllDirs{"dir ~/A/", "dir ~/A/.git/", "dir ~/A/build/", "dir ~/A/sub/", "dir ~/A/sub/deeper/"};
  const V AllFound{"found ~/A/.hidden.txt", "found ~/A/a.txt",           "found ~/A/b.o",
                   "found ~/A/bin.dat",     "found ~/A/.git/config",     "found ~/A/build/e.txt",
                   "found ~/A/sub/c.txt",   "found ~/A/sub/deeper/d.txt"};
  // The mask "*.O" leaves out b.o, so exclusions ignore case, and the empty item between two
  // semicolons excludes nothing. A depth of 1 means the entries of the start directory itself,
  // while at 0 the directory is announced but none of its entries is examined.
  const struct {
    const char* What;
    std::function<void(TQVXSearchFileGrep&)> Set;
    V Dirs, Found, NotExamined;
  } Cases[] = {
      {"none", [](TQVXSearchFileGrep&) {}, AllDirs, AllFound, {}},
      {"ExcludeMasks", [](TQVXSearchFileGrep& G) { G.SetExcludeMasks("*.O;;build;sub*"); },
       V{"dir ~/A/", "dir ~/A/.git/"},
       V{"found ~/A/.hidden.txt", "found ~/A/a.txt", "found ~/A/bin.dat", "found ~/A/.git/config"},
       V{"b.o", "build", "sub", "sublink"}},
      // A link to a directory is no directory to pass over: it is examined.
      {"ExcludeDirMasks", [](TQVXSearchFileGrep& G) { G.SetExcludeDirMasks("*.txt;.git;sub*;*.o"); },
       V{"dir ~/A/", "dir ~/A/build/"},
       V{"found ~/A/.hidden.txt", "found ~/A/a.txt", "found ~/A/b.o", "found ~/A/bin.dat", "found ~/A/build/e.txt"},
       V{".git", "sub"}},
      {"SkipHidden", [](TQVXSearchFileGrep& G) { G.SetSkipHidden(true); },
       V{"dir ~/A/", "dir ~/A/build/", "dir ~/A/sub/", "dir ~/A/sub/deeper/"},
       V{"found ~/A/a.txt", "found ~/A/b.o", "found ~/A/bin.dat", "found ~/A/build/e.txt", "found ~/A/sub/c.txt",
         "found ~/A/sub/deeper/d.txt"},
       V{".git", ".hidden.txt"}},
      {"MaxDepth 0", [](TQVXSearchFileGrep& G) { G.SetMaxDepth(0); }, V{"dir ~/A/"}, V{}, V{"a.txt", "sub"}},
      {"MaxDepth 1", [](TQVXSearchFileGrep& G) { G.SetMaxDepth(1); }, V{"dir ~/A/"},
       V{"found ~/A/.hidden.txt", "found ~/A/a.txt", "found ~/A/b.o", "found ~/A/bin.dat"}, V{"e.txt", "c.txt"}},
      {"MaxDepth 2", [](TQVXSearchFileGrep& G) { G.SetMaxDepth(2); },
       V{"dir ~/A/", "dir ~/A/.git/", "dir ~/A/build/", "dir ~/A/sub/"},
       V{"found ~/A/.hidden.txt", "found ~/A/a.txt", "found ~/A/b.o", "found ~/A/bin.dat", "found ~/A/.git/config",
         "found ~/A/build/e.txt", "found ~/A/sub/c.txt"},
       V{"d.txt"}},
      {"MaxDepth 5, no recursion",
       [](TQVXSearchFileGrep& G) {
         G.SetMaxDepth(5);
         // Recursion off wins over the larger depth, so only the start directory is listed.
         G.SetRecurseSubDirs(false);
       },
       V{"dir ~/A/"}, V{"found ~/A/.hidden.txt", "found ~/A/a.txt", "found ~/A/b.o", "found ~/A/bin.dat"}, V{}},
      // Examined and opened, but not found.
      {"SkipBinaryFiles", [](TQVXSearchFileGrep& G) { G.SetSkipBinaryFiles(true); }, AllDirs,
       V{"found ~/A/.hidden.txt", "found ~/A/a.txt", "found ~/A/b.o", "found ~/A/.git/config", "found ~/A/build/e.txt",
         "found ~/A/sub/c.txt", "found ~/A/sub/deeper/d.txt"},
       V{}},
      // Names only: no content test, so a binary file is found by its name.
      {"SkipBinaryFiles, names only",
       [](TQVXSearchFileGrep& G) {
         G.SetSkipBinaryFiles(true);
         // Each case sets its options after the common ones, so this removes the expression and
         // with it the content test that would notice the zero byte.
         G.SetSearchString("");
         G.SetFileMasks("*.dat");
       },
       AllDirs, V{"found ~/A/bin.dat"}, V{}},
  };
  for (const auto& C : Cases) {
    for (int32_t Threads : {1, 3}) {
      SCOPED_TRACE(std::string(C.What) + ", " + std::to_string(Threads) + " threads");
      PassOverTree S;
      S.Grep.SetContentThreads(Threads);
      S.Grep.SetSearchString("cat");
      // Applied last, so that a case can override the thread count and the expression set above.
      C.Set(S.Grep);
      S.Grep.Execute();
      EXPECT_EQ(S.Rec.Only("dir"), C.Dirs);
      EXPECT_EQ(S.Rec.Only("found"), C.Found);
      for (const std::string& Name : C.NotExamined)
        EXPECT_EQ(std::count(S.Rec.Log.begin(), S.Rec.Log.end(), "file " + Name), 0) << Name;
    }
  }
}

// IgnoreFiles in a repository: what the ignore files ignore and .git are
// passed over, a linked ignore file is read through its link, a problem
// is reported once (two walks read the same file) with the file's other
// rules still applying, and no rule makes the walk follow a link.
TEST(FileGrepPassOver, IgnoreFilesInARepository) {
  for (int32_t Threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(Threads) + " threads");
    Search S;
    // A second tree outside the one searched. Its file contains the word, so following the link to
    // it would add a result.
    TTempTree Outside;
    Outside.File("o.txt", "cat");
    S.Tree.File("A/.git/HEAD", "cat");
    // The third line is the broken rule. The two after it try to bring back the link and
    // everything above the directory, and neither may lead the walk out of the tree.
    S.Tree.File("A/.gitignore", "*.o\nbuild/\n[bad\n!lnk/\n!../*\n");
    S.Tree.File("A/a.txt", "cat");
    S.Tree.File("A/x.o", "cat");
    S.Tree.File("A/build/b.txt", "cat");
    S.Tree.File("A/rules", "c.txt\n");
    // The ignore file of "sub" is a link to A/rules, which names c.txt. Only d.txt is then found
    // there.
    S.Tree.Link("../rules", "A/sub/.gitignore");
    S.Tree.File("A/sub/c.txt", "cat");
    S.Tree.File("A/sub/d.txt", "cat");
    S.Tree.Link(Outside.Root(), "A/lnk");
    // The same directory twice makes the search meet the broken rule twice, while the problem
    // count below must stay at one.
    S.In("A;A", "*");
    S.Grep.SetSearchString("cat");
    S.Grep.SetContentThreads(Threads);
    S.Grep.SetIgnoreFiles(true);
    TQVXKTFileError Problem;
    int Problems = 0;
    S.Grep.OnFileError = [&](TObject*, const TQVXKTFileError& E) {
      Problem = E;
      ++Problems;
    };
    S.Grep.Execute();
    EXPECT_EQ(S.Rec.Only("dir"), (V{"dir ~/A/", "dir ~/A/sub/", "dir ~/A/", "dir ~/A/sub/"}));
    EXPECT_EQ(S.Found(), (V{"~/A/a.txt", "~/A/sub/d.txt", "~/A/a.txt", "~/A/sub/d.txt"}));
    EXPECT_EQ(S.Rec.Only("file x.o"), V{});
    ASSERT_EQ(Problems, 1);
    EXPECT_EQ(Problem.Kind, TQVXKTFileErrorKind::BadIgnoreFile);
    EXPECT_EQ(Problem.Path, S.Tree.Path("A/.gitignore"));
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    // The wording after the line number is left open.
    EXPECT_EQ(Problem.Reason.rfind("line 3: ", 0), 0u) << Problem.Reason;
    EXPECT_EQ(Problem.Message.rfind("Cannot use ignore file \"" + S.Tree.Path("A/.gitignore") + "\". line 3: ", 0), 0u)
        << Problem.Message;
  }
}

TEST(FileGrepPassOver, AnUnreadableIgnoreFileIsReportedAndTheWalkGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  Search S;
  S.Tree.File("A/.ignore", "a.txt\n");
  S.Tree.File("A/a.txt", "cat");
  S.Tree.File("A/b.txt", "cat");
  ::chmod(S.Tree.Path("A/.ignore").c_str(), 0000);
  S.In("A", "*.txt");
  S.Grep.SetSearchString("cat");
  S.Grep.SetIgnoreFiles(true);
  S.Grep.Execute();
  EXPECT_EQ(S.Rec.Only("error"), (V{"error ~/A/.ignore"}));
  // a.txt is found although the file names it: rules that cannot be read have no effect, and the
  // search neither stops nor hides anything because of them.
  EXPECT_EQ(S.Found(), (V{"~/A/a.txt", "~/A/b.txt"}));
}

TEST(FileGrepPassOver, TheStartDirectoriesThemselvesAreNeverPassedOver) {
  PassOverTree S;
  S.In("A/.git;A/build", "*");
  S.Grep.SetSkipHidden(true);
  S.Grep.SetExcludeMasks("build;.git");
  // This mask would keep the walk out of every subdirectory, and the two settings above name the
  // start directories as well. Filters apply to what the walk comes across, not to what the caller
  // asked for.
  S.Grep.SetExcludeDirMasks("*");
  S.Grep.Execute();
  EXPECT_EQ(S.Found(), (V{"~/A/.git/config", "~/A/build/e.txt"}));
}

TEST(FileGrepPassOver, PropertiesAreCheckedAndStoredOnlyAwayFromTheirDefaults) {
  TQVXSearchFileGrep G(nullptr);
  G.SetName("G");
  EXPECT_EQ(G.MaxDepth(), -1);
  EXPECT_FALSE(G.SkipHidden() || G.IgnoreFiles() || G.SkipBinaryFiles());
  EXPECT_EQ(G.ExcludeMasks() + G.ExcludeDirMasks(), "");
  const std::string Before = ComponentToFormText(&G);
  for (const char* Name : {"ExcludeMasks", "ExcludeDirMasks", "SkipHidden", "IgnoreFiles", "MaxDepth", "SkipBinary"})
    EXPECT_EQ(Before.find(Name), std::string::npos) << Name;
  // -1, the default, is the lowest value accepted. A refused value leaves the property unchanged.
  EXPECT_THROW(G.SetMaxDepth(-2), EConvertError);
  EXPECT_EQ(G.MaxDepth(), -1);

  G.SetExcludeMasks("*.o;*.a");
  G.SetExcludeDirMasks("build");
  G.SetSkipHidden(true);
  G.SetIgnoreFiles(true);
  // 0 is a real setting here because the default is -1, so it has to be written to the form text
  // and come back as 0.
  G.SetMaxDepth(0);
  G.SetSkipBinaryFiles(true);
  TQVXSearchFileGrep Back(nullptr);
  ComponentFromFormText(ComponentToFormText(&G), &Back);
  EXPECT_EQ(Back.ExcludeMasks(), "*.o;*.a");
  EXPECT_EQ(Back.ExcludeDirMasks(), "build");
  EXPECT_TRUE(Back.SkipHidden() && Back.IgnoreFiles() && Back.SkipBinaryFiles());
  EXPECT_EQ(Back.MaxDepth(), 0);
  const TQVXKTWalkSettings W = Back.WalkSettings();
  EXPECT_EQ(W.Exclusions.Masks, (V{"*.o", "*.a"}));
  EXPECT_EQ(W.Exclusions.DirMasks, (V{"build"}));
  EXPECT_TRUE(W.Exclusions.SkipHidden && W.IgnoreFiles && W.SkipBinary);
  EXPECT_EQ(W.MaxDepth, 0);

  // That many semicolons separate one more empty item than the limit allows. Exclusion lists drop
  // empty masks, but too many are still refused, so the count includes them.
  G.SetExcludeMasks(std::string(QVXKTMaxMasks, ';'));
  EXPECT_THROW(G.Execute(), EListError);
}

// ------------------------------------------------------ parallel content test

TEST(FileGrepParallel, ContentThreadsIsCheckedAndStoredOnlyAwayFromItsDefault) {
  TQVXSearchFileGrep G(nullptr);
  EXPECT_EQ(G.ContentThreads(), 1);
  EXPECT_THROW(G.SetContentThreads(-1), EConvertError);
  EXPECT_EQ(G.ContentThreads(), 1);
  // 0 is stored as it is, and only QVXKTContentThreadCount turns it into an actual number of at
  // least one. Positive values pass through unchanged.
  G.SetContentThreads(0);
  EXPECT_EQ(G.ContentThreads(), 0);
  EXPECT_GE(QVXKTContentThreadCount(0), 1);
  EXPECT_EQ(QVXKTContentThreadCount(6), 6);
}

// A cancel that arrives while the walk waits for the pool (a message
// serviced in between, as Ctrl-C reaches qvxgrep) ends the search as a
// cancel, with nothing found after it.
TEST(FileGrepParallel, ACancelServicedWhileTheWalkWaitsEndsTheSearch) {
  Search S;
  // Big enough that a test takes a while, so that the walk waits.
  const std::string Text(8 << 20, 'x');
  for (int I = 0; I < 12; ++I) S.Tree.File("A/f" + std::to_string(I), Text + " cat");
  S.In("A", "*");
  S.Grep.SetSearchString("cat AND zebra OR cat");
  S.Grep.SetContentThreads(3);
  int Found = 0;
  S.Rec.AfterFound = [&](const TQVXKTFileRecord&) { ++Found; };
  int Pumps = 0;
  std::function<void()> Old = Application().SetPumpHook([&] {
    // The cancel is sent once, at the third pump, so the search is already under way when it
    // arrives.
    if (++Pumps == 3) S.Grep.Cancel();
  });
  S.Grep.Execute();
  Application().SetPumpHook(Old);
  // Whether the walk had to wait at all depends on the machine; when it
  // did, the cancel ended the search there.
  EXPECT_EQ(S.Rec.Only("end"), V{"end"});
  if (Pumps >= 3) {
    EXPECT_EQ(S.Rec.Only("cancel"), V{"cancel"});
    EXPECT_LT(Found, 12);
  }
  // Holds whether or not the cancel came: each result in the list was also reported by an event,
  // and none was added afterwards.
  EXPECT_EQ(S.Found().size(), static_cast<size_t>(Found));
}

}  // namespace
