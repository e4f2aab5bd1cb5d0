#include "Configure.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/components/QVXSearchBase.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/DateBoundTable.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/platform/DateTime.h>
#include <qvx/platform/FormText.h>
#include <qvx/platform/MessageDialog.h>

namespace qvxgrep {
namespace {

using qvx::TQVXKTCheckDates;
using qvx::TQVXKTFileAttributes;
using qvx::TQVXKTResults;

GrepOptions Parse(const std::vector<std::string>& Args) {
  ParseResult R = ParseCommandLine(Args);
  EXPECT_TRUE(R.Ok()) << R.Error;
  return R.Options;
}

// A component as a stored search might leave it: nothing at its default.
void Preset(qvx::TQVXSearchFileGrep& S) {
  S.SetSearchString("stored");
  S.SetDirs("x;y");
  S.SetFileMasks("*.c");
  S.SetRecurseSubDirs(true);
  S.SetMinSize(5);
  S.SetMaxSize(50);
  S.SetAttributes({qvx::fmArchive});
  S.CreatedAfter()->SetDateTime(qvx::EncodeDate(2010, 1, 1));
  S.SetCheckDates({qvx::scdCreateAfter});
  S.SearchOptions()->SetMatchCase(true);
  S.SearchOptions()->SetNearestLength(9);
  S.SetThreadedSearch(true);
  S.SetResultValues({qvx::srsDir, qvx::srsFilename, qvx::srsAttr});
}

TEST(ConfigureSearchTest, EveryOptionReachesTheComponent) {
  qvx::TQVXSearchFileGrep S(nullptr);
  ConfigureSearch(Parse({"-sw",
                         "--near",
                         "7",
                         "--no-recurse",
                         "-g",
                         "*.{c,h}",
                         "--min-size",
                         "3000000000",
                         "--max-size",
                         "4000000000",
                         "--attr",
                         "readonly,hidden",
                         "--modified-after",
                         "2020-01-02T03:04:05.006",
                         "--created-before",
                         "2021-01-01",
                         "--threaded",
                         "--fields",
                         "name,size",
                         "--encoding",
                         "koi8-r",
                         "x OR y",
                         "d1",
                         "d2"}),
                  S, false);
  EXPECT_EQ(S.SearchString(), "x OR y");
  EXPECT_EQ(S.Dirs(), "d1;d2");
  // The globs as given; the search makes them its plain masks.
  EXPECT_EQ(S.FileMasks(), "*.{c,h}");
  EXPECT_EQ(qvx::QVXKTSplitMasks(S.FileMasks()), (std::vector<std::string>{"*.c", "*.h"}));
  EXPECT_FALSE(S.RecurseSubDirs());
  EXPECT_EQ(S.MinSize(), int64_t(3000000000));
  EXPECT_EQ(S.MaxSize(), int64_t(4000000000));
  EXPECT_EQ(S.getAttr(), 0x03);
  EXPECT_EQ(S.CheckDates(), (TQVXKTCheckDates{qvx::scdModifiedAfter, qvx::scdCreateBefore}));
  EXPECT_EQ(S.GetCheckDate(qvx::scdModifiedAfter), qvx::EncodeDateTime(2020, 1, 2, 3, 4, 5, 6));
  EXPECT_EQ(S.GetCheckDate(qvx::scdCreateBefore), qvx::EncodeDate(2021, 1, 1));
  EXPECT_EQ(S.GetCheckDate(qvx::scdAccessedAfter), 0);
  // The inner refine, which does the content test, follows the options.
  EXPECT_TRUE(S.Refine()->MatchCase());
  EXPECT_TRUE(S.Refine()->WholeWordsOnly());
  EXPECT_EQ(S.Refine()->NearestLength(), 7);
  EXPECT_TRUE(S.ThreadedSearch());
  EXPECT_EQ(S.Encoding(), "koi8-r");
  EXPECT_EQ(S.ResultValues(), (TQVXKTResults{qvx::srsDir, qvx::srsFilename, qvx::srsSize}));
}

TEST(ConfigureSearchTest, AllOptionsResetWhatWasThere) {
  qvx::TQVXSearchFileGrep S(nullptr);
  Preset(S);
  ConfigureSearch(Parse({"e"}), S, false);
  EXPECT_EQ(S.SearchString(), "e");
  EXPECT_EQ(S.Dirs(), ".");
  EXPECT_EQ(S.FileMasks(), "*");
  EXPECT_TRUE(S.RecurseSubDirs());
  EXPECT_EQ(S.MinSize(), 0);
  EXPECT_EQ(S.MaxSize(), 0);
  EXPECT_EQ(S.Attributes(), TQVXKTFileAttributes{qvx::fmAnyfile});
  EXPECT_EQ(S.CheckDates(), TQVXKTCheckDates());
  EXPECT_FALSE(S.SearchOptions()->MatchCase());
  EXPECT_EQ(S.SearchOptions()->NearestLength(), 50);
  // Without --threaded the search runs inside Execute, whatever the
  // component's own default.
  EXPECT_FALSE(S.ThreadedSearch());
  EXPECT_EQ(S.ResultValues(), (TQVXKTResults{qvx::srsDir, qvx::srsFilename}));
}

TEST(ConfigureSearchTest, OnlyTheGivenOptionsOverAStoredSearch) {
  qvx::TQVXSearchFileGrep S(nullptr);
  Preset(S);
  ConfigureSearch(
      Parse({"--near", "20", "--max-size", "100", "--modified-before", "2030-01-01", "--no-recurse", "-e", "new"}), S,
      true);
  EXPECT_EQ(S.SearchString(), "new");
  EXPECT_EQ(S.Refine()->NearestLength(), 20);
  EXPECT_EQ(S.MaxSize(), 100);
  EXPECT_FALSE(S.RecurseSubDirs());
  // A bound given joins those in force; the stored one keeps its value.
  EXPECT_EQ(S.CheckDates(), (TQVXKTCheckDates{qvx::scdCreateAfter, qvx::scdModifiedBefore}));
  EXPECT_EQ(S.GetCheckDate(qvx::scdCreateAfter), qvx::EncodeDate(2010, 1, 1));
  EXPECT_EQ(S.GetCheckDate(qvx::scdModifiedBefore), qvx::EncodeDate(2030, 1, 1));
  // The rest as stored.
  EXPECT_EQ(S.Dirs(), "x;y");
  EXPECT_EQ(S.FileMasks(), "*.c");
  EXPECT_EQ(S.MinSize(), 5);
  EXPECT_EQ(S.Attributes(), TQVXKTFileAttributes{qvx::fmArchive});
  EXPECT_TRUE(S.Refine()->MatchCase());
  EXPECT_TRUE(S.ThreadedSearch());
  EXPECT_EQ(S.ResultValues(), (TQVXKTResults{qvx::srsDir, qvx::srsFilename, qvx::srsAttr}));

  // PATH operands and output options, when given, win as well.
  ConfigureSearch(Parse({"--json", "--fields", "size", "-g", "*.h", "e", "z"}), S, true);
  EXPECT_EQ(S.Dirs(), "z");
  EXPECT_EQ(S.FileMasks(), "*.h");
  EXPECT_EQ(S.ResultValues(), (TQVXKTResults{qvx::srsDir, qvx::srsFilename, qvx::srsSize}));

  // And the flags a stored search has on can be switched off.
  S.SearchOptions()->SetWholeWordsOnly(true);
  S.SetRecurseSubDirs(false);
  ConfigureSearch(Parse({"-i", "--no-whole-words", "--recurse", "--no-threaded", "e"}), S, true);
  EXPECT_FALSE(S.Refine()->MatchCase());
  EXPECT_FALSE(S.Refine()->WholeWordsOnly());
  EXPECT_TRUE(S.RecurseSubDirs());
  EXPECT_FALSE(S.ThreadedSearch());
}

// Each date option reaches its own bound, by the library's table: the flag
// in CheckDates, the value the search compares with, and the property the
// bound is stored under.
TEST(ConfigureSearchTest, EachDateOptionSetsItsOwnBound) {
  for (const qvx::TQVXKTDateBoundInfo& B : qvx::QVXKTDateBounds) {
    qvx::TQVXSearchFileGrep S(nullptr);
    ConfigureSearch(Parse({DateOptionName(B.Check), "2003-04-05T06:07:08", "e"}), S, false);
    EXPECT_EQ(S.CheckDates(), TQVXKTCheckDates{B.Check}) << B.Stem;
    EXPECT_EQ(S.GetCheckDate(B.Check), qvx::EncodeDateTime(2003, 4, 5, 6, 7, 8, 0)) << B.Stem;
    const std::string Text = qvx::ComponentToFormText(&S);
    EXPECT_NE(Text.find(std::string(B.Property) + ".Year = 2003"), std::string::npos) << B.Stem << "\n" << Text;
  }
}

// The component's own setter would answer a malformed expression with a
// message box and keep the old one; the command line's is taken as it is,
// for the search (or the builder) to deal with.
TEST(ConfigureSearchTest, AMalformedExpressionIsTakenSilently) {
  int Shown = 0;
  qvx::TMessageDialogHook Previous =
      qvx::SetMessageDialogHook([&](const std::string&, qvx::TMsgDlgType, qvx::TMsgDlgButtons, int32_t) {
        ++Shown;
        return qvx::mrYes;
      });
  qvx::TQVXSearchFileGrep S(nullptr);
  ConfigureSearch(Parse({"a AND"}), S, false);
  qvx::SetMessageDialogHook(Previous);
  EXPECT_EQ(S.SearchString(), "a AND");
  EXPECT_EQ(Shown, 0);
}

TEST(ConfigureSearchTest, ResultsForTheOutput) {
  EXPECT_EQ(ResultsFor(Parse({"e"})), (TQVXKTResults{qvx::srsDir, qvx::srsFilename}));
  EXPECT_EQ(ResultsFor(Parse({"--fields", "modified,attr", "e"})),
            (TQVXKTResults{qvx::srsDir, qvx::srsFilename, qvx::srsLastModifiedDate, qvx::srsAttr}));
  EXPECT_EQ(ResultsFor(Parse({"--json", "e"})).ToBits(), 0x7F);
}

}  // namespace
}  // namespace qvxgrep
