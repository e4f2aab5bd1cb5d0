/*
 * Pins the identifiers and built-in texts of the search components' resource strings, and the way
 * a translation overrides them. A string looks its text up by Id when asked, so Ids must stay
 * unique and stable for translations to reach the right string. The translation table is shared by
 * the whole process, so a test that installs one has to remove it again.
 */
#include <qvx/components/Qvxsearchconsts.h>

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace qvx {
namespace {

TEST(SearchConstsTest, EveryIdentifierHasItsIdAndText) {
  struct Row {
    // A reference, so that the address taken in the loop is that of the real string object and not
    // of a copy.
    const TResourceString& String;
    uint16_t Id;
    const char* Text;
  };
  const Row Table[] = {
      {QVXKT_DBRefineDialogCloseButtonCaption, 65504, "Close"},
      {QVXKT_RVEFormCaption, 65505, "Visual Search Builder"},
      {QVXKT_RVEFormVESheetCaption, 65506, "Visual Editor"},
      {QVXKT_RVEFormOptionsPageCaption, 65507, "&Options"},
      {QVXKT_RVEFormEvaluateButtonCaption, 65508, "&Evaluate"},
      {QVXKT_RVEFormHELPButtonCaption, 65509, "&Help"},
      {QVXKT_RVEFormCancelButtonCaption, 65510, "Cancel"},
      {QVXKT_RVEFormOKButtonCaption, 65511, "OK"},
      {MSG_MAX_PROCESS_CONST, 65512, "Dead lock"},
      {QVXKT_MathWholeCheckBoxCaption, 65520, "&Whole Words"},
      {QVXKT_MatchCaseCheckBoxCaption, 65521, "Match &Case"},
      {QVXKT_FinishedSearchingDocument, 65522, "Search expression was not found."},
      {QVXKT_InvalidTemplate, 65523, "Invalid search expression"},
      {QVXKT_CriteriaCaption, 65524, "Cr&iteria"},
      {QVXKT_GROUP_S, 65525, "Group"},
      {QVXKT_OPERATOR_S, 65526, "Operator"},
      {QVXKT_CorrectTemplate, 65527, "Expression syntax is correct!"},
      {QVXKT_InCorrectTemplate, 65528, "Syntax error! Please check expression and fix syntax error."},
      {QVXKT_DBRefineDialogFormCaption, 65529, "Find"},
      {QVXKT_DBRefineDialogFindWhatLabelCaption, 65530, "Fi&nd what:"},
      {QVXKT_DBRefineDialogDirectionGroupBoxCaption, 65531, "Direction"},
      {QVXKT_DBRefineDialogUpRadioButtonCaption, 65532, "&Up"},
      {QVXKT_DBRefineDialogDownRadioButtonCaption, 65533, "&Down"},
      {QVXKT_DBRefineDialogBuildButtonCaption, 65534, "&Build..."},
      {QVXKT_DBRefineDialogFindNextButtonCaption, 65535, "&Find Next"},
  };
  // Fatal on a mismatch, because the loop uses one index for both arrays. The rows must also stand
  // in the order of QVXKTResourceStrings: a new string needs its row at the same place.
  ASSERT_EQ(std::size(Table), static_cast<size_t>(QVXKTResourceStringCount));
  for (size_t I = 0; I < std::size(Table); ++I) {
    SCOPED_TRACE(Table[I].Text);
    EXPECT_EQ(Table[I].String.Id, Table[I].Id);
    EXPECT_EQ(Table[I].String.Text(), Table[I].Text);
    EXPECT_EQ(QVXKTResourceStrings[I], &Table[I].String);
  }
}

TEST(SearchConstsTest, IdsAreUnique) {
  std::set<uint16_t> Ids;
  // insert() returns false in second when the Id is already in the set, so the duplicate is
  // reported at its second appearance.
  for (const TResourceString* S : QVXKTResourceStrings) EXPECT_TRUE(Ids.insert(S->Id).second) << S->Id;
}

TEST(SearchConstsTest, ATranslationReplacesOnlyTheTextsItHolds) {
  SetResourceStringTable({{QVXKT_GROUP_S.Id, "Gruppe"}, {QVXKT_RVEFormOKButtonCaption.Id, "Ja"}});
  EXPECT_EQ(QVXKT_GROUP_S.Text(), "Gruppe");
  // Conversion to std::string must consult the translation just as Text() does.
  EXPECT_EQ(std::string(QVXKT_RVEFormOKButtonCaption), "Ja");
  EXPECT_EQ(QVXKT_OPERATOR_S.Text(), "Operator");
  // An empty table brings the built-in texts back. Without this, later tests in the same process
  // would still read "Gruppe" and "Ja".
  SetResourceStringTable({});
  EXPECT_EQ(QVXKT_GROUP_S.Text(), "Group");
}

}  // namespace
}  // namespace qvx
